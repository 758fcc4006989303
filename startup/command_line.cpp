#include "startup/command_line.h"

#include <windows.h>

#include "resources/resource_store.h"
#include "startup/state.h"

static char UpperLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when `word` begins with `keyword` (upper case), letters compared
// without regard to case, everything else byte by byte.
static bool BeginsWith(const char* word, const char* keyword) {
    for (; *keyword != '\0'; ++word, ++keyword) {
        if (UpperLetter(*word) != *keyword) {
            return false;
        }
    }
    return true;
}

// The word of the first "-" or "/" of the tail: the only switch examined.
// Null when the tail has no switch or fewer characters follow it than the
// shorter keyword has.
static const char* FirstSwitchWord(const char* tail) {
    int shortest = lstrlenA(GetString(STRING_AUTO));
    if (lstrlenA(GetString(STRING_NOAUTO)) < shortest) {
        shortest = lstrlenA(GetString(STRING_NOAUTO));
    }
    while (*tail != '\0' && *tail != '-' && *tail != '/') {
        ++tail;
    }
    if (*tail == '\0' || lstrlenA(tail + 1) < shortest) {
        return nullptr;
    }
    return tail + 1;
}

// The folder that follows an AUTO word: past the keyword and any blanks, then
// past an opening quote; it runs to the end of the tail, or to the closing
// quote of a quoted folder. Null when nothing follows the keyword.
static const char* AutoFolder(const char* word, int* length) {
    const char* folder = word + lstrlenA(GetString(STRING_AUTO));
    while (*folder == ' ') {
        ++folder;
    }
    if (*folder == '\0') {
        return nullptr;
    }
    bool quoted = *folder == '"';
    if (quoted) {
        ++folder;
    }
    int counted = 0;
    while (folder[counted] != '\0' && !(quoted && folder[counted] == '"')) {
        ++counted;
    }
    *length = counted;
    return folder;
}

bool HasInfoOption(const char* tail) {
    static const char option[] = "-info";
    enum { OPTION_LENGTH = 5 };
    // A folder given to AUTO is a name, not options: "site-information".
    const char* folderStart = nullptr;
    const char* folderEnd = nullptr;
    const char* word = FirstSwitchWord(tail);
    if (word != nullptr && !BeginsWith(word, GetString(STRING_NOAUTO)) && BeginsWith(word, GetString(STRING_AUTO))) {
        int length = 0;
        folderStart = AutoFolder(word, &length);
        folderEnd = folderStart == nullptr ? nullptr : folderStart + length;
    }
    for (const char* at = tail; *at != '\0'; ++at) {
        int matched = 0;
        while (matched < OPTION_LENGTH && at[matched] == option[matched]) {
            ++matched;
        }
        bool inFolder = folderStart != nullptr && at < folderEnd && at + OPTION_LENGTH > folderStart;
        if (matched == OPTION_LENGTH && !inFolder) {
            return true;
        }
    }
    return false;
}

void ParseCommandLine(char* tail) {
    const char* found = FirstSwitchWord(tail);
    if (found == nullptr) {
        return;
    }
    char* word = tail + (found - tail);
    // Letters only: a folder glued to the word keeps its digits, colons and dots.
    for (char* c = word; *c != '\0' && *c != ' '; ++c) {
        *c = UpperLetter(*c);
    }
    if (BeginsWith(word, GetString(STRING_NOAUTO))) {
        unattendedSetting = 0;
        return;
    }
    if (!BeginsWith(word, GetString(STRING_AUTO))) {
        return;
    }
    unattendedSetting = 1;

    int length = 0;
    const char* folder = AutoFolder(word, &length);
    if (folder == nullptr) {
        return;
    }
    if (length >= PATH_BUFFER_SIZE) {
        // Nothing is unzipped to a place the user did not name.
        MessageBoxA(nullptr, GetString(STRING_BAD_COMMAND_FOLDER), programTitle, MB_ICONERROR);
        unattendedSetting = 0;
        return;
    }
    lstrcpynA(unzipFolder, folder, length + 1);
}
