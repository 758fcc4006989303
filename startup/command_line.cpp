#include "startup/command_line.h"

#include <windows.h>

#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/state.h"
#include "ui/message_box.h"

// Not a numbered string: it is needed before the built-in texts exist.
static const char quietKeyword[] = "QUIET";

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

// Where the word after the tail's first "-" or "/" begins; -1 for none.
static int SwitchWordAt(const char* tail) {
    int at = 0;
    while (tail[at] != '\0' && tail[at] != '-' && tail[at] != '/') {
        ++at;
    }
    return tail[at] == '\0' ? -1 : at + 1;
}

bool HasQuietSwitch(const char* tail) {
    int at = SwitchWordAt(tail);
    if (at < 0) {
        return false;
    }
    const char* word = tail + at;
    for (const char* keyword = quietKeyword; *keyword != '\0'; ++word, ++keyword) {
        char c = *word;
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c != *keyword) {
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

    int at = SwitchWordAt(tail);
    if (at < 0) {
        return;
    }
    char* word = tail + at;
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
    const char* keyword = autoKeyword;
    if (!BeginsWith(word, keyword)) {
        keyword = quietKeyword;
        if (!BeginsWith(word, keyword)) {
            return;
        }
    }
    unattendedSetting = 1;

    const char* folder = word + lstrlenA(keyword);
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
        // Nothing is unzipped to a place the user did not name. Quiet, no
        // one can name another: the program ends.
        if (quietSetting) {
            RaiseFatalError(GetString(STRING_BAD_COMMAND_FOLDER));
        }
        ShowMessageBox(nullptr, GetString(STRING_BAD_COMMAND_FOLDER), programTitle, MB_ICONERROR, IDOK);
        unattendedSetting = 0;
        return;
    }
    lstrcpynA(unzipFolder, folder, length + 1);
}
