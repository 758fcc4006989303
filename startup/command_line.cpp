#include "startup/command_line.h"

#include <windows.h>

#include "resources/resource_store.h"
#include "startup/state.h"

bool HasInfoOption(const char* tail) {
    static const char option[] = "-info";
    for (const char* at = tail; *at != '\0'; ++at) {
        int matched = 0;
        while (matched < 5 && at[matched] == option[matched]) {
            ++matched;
        }
        if (matched == 5) {
            return true;
        }
    }
    return false;
}

// True when `word` begins with `keyword`, compared byte by byte.
static bool BeginsWith(const char* word, const char* keyword) {
    for (; *keyword != '\0'; ++word, ++keyword) {
        if (*word != *keyword) {
            return false;
        }
    }
    return true;
}

void ParseCommandLine(char* tail) {
    const char* autoKeyword = GetString(STRING_AUTO);
    const char* noAutoKeyword = GetString(STRING_NOAUTO);
    int shortest = lstrlenA(autoKeyword);
    if (lstrlenA(noAutoKeyword) < shortest) {
        shortest = lstrlenA(noAutoKeyword);
    }

    char* word = tail;
    while (*word != '\0' && *word != '-' && *word != '/') {
        ++word;
    }
    if (*word == '\0') {
        return;
    }
    ++word;
    if (lstrlenA(word) < shortest) {
        return;
    }
    // Letters only: a folder glued to the word keeps its digits, colons and dots.
    for (char* c = word; *c != '\0' && *c != ' '; ++c) {
        if (*c >= 'a' && *c <= 'z') {
            *c = static_cast<char>(*c - 'a' + 'A');
        }
    }
    if (BeginsWith(word, noAutoKeyword)) {
        unattendedSetting = 0;
        return;
    }
    if (!BeginsWith(word, autoKeyword)) {
        return;
    }
    unattendedSetting = 1;

    const char* folder = word + lstrlenA(autoKeyword);
    while (*folder == ' ') {
        ++folder;
    }
    if (*folder == '\0') {
        return;
    }
    bool quoted = *folder == '"';
    if (quoted) {
        ++folder;
    }
    int length = 0;
    while (folder[length] != '\0' && !(quoted && folder[length] == '"')) {
        ++length;
    }
    if (length >= PATH_BUFFER_SIZE) {
        // Nothing is unzipped to a place the user did not name.
        MessageBoxA(nullptr, GetString(STRING_BAD_COMMAND_FOLDER), programTitle, MB_ICONERROR);
        unattendedSetting = 0;
        return;
    }
    lstrcpynA(unzipFolder, folder, length + 1);
}
