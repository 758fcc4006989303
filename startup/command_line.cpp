#include "startup/command_line.h"

#include <windows.h>

#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/state.h"
#include "ui/message_box.h"

// Not a numbered string: it is needed before the built-in texts exist.
static const char quietKeyword[] = "QUIET";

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

// The word behind the tail's first "-" or "/"; null when there is none.
// Needs no built-in text.
static const char* SwitchWord(const char* tail) {
    while (*tail != '\0' && *tail != '-' && *tail != '/') {
        ++tail;
    }
    return *tail == '\0' ? nullptr : tail + 1;
}

// The word of the first switch, the only one examined. Null when the tail has
// no switch or fewer characters follow it than the shorter keyword has.
static const char* FirstSwitchWord(const char* tail) {
    int shortest = lstrlenA(GetString(STRING_AUTO));
    if (lstrlenA(GetString(STRING_NOAUTO)) < shortest) {
        shortest = lstrlenA(GetString(STRING_NOAUTO));
    }
    const char* word = SwitchWord(tail);
    if (word == nullptr || lstrlenA(word) < shortest) {
        return nullptr;
    }
    return word;
}

// The keyword of a switch that takes a folder (AUTO or QUIET) with which
// `word` begins; null for any other word.
static const char* FolderSwitchKeyword(const char* word) {
    if (BeginsWith(word, GetString(STRING_NOAUTO))) {
        return nullptr;
    }
    if (BeginsWith(word, GetString(STRING_AUTO))) {
        return GetString(STRING_AUTO);
    }
    if (BeginsWith(word, quietKeyword)) {
        return quietKeyword;
    }
    return nullptr;
}

// The folder that follows the switch's keyword: past the keyword and any
// blanks, then past an opening quote; it runs to the end of the tail, or to
// the closing quote of a quoted folder. Null when nothing follows.
static const char* SwitchFolder(const char* word, const char* keyword, int* length) {
    const char* folder = word + lstrlenA(keyword);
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

bool HasQuietSwitch(const char* tail) {
    const char* word = SwitchWord(tail);
    return word != nullptr && BeginsWith(word, quietKeyword);
}

bool HasInfoOption(const char* tail) {
    static const char option[] = "-info";
    enum { OPTION_LENGTH = 5 };
    // A folder given to AUTO or QUIET is a name, not options: "site-information".
    const char* folderStart = nullptr;
    const char* folderEnd = nullptr;
    const char* word = FirstSwitchWord(tail);
    const char* keyword = word == nullptr ? nullptr : FolderSwitchKeyword(word);
    if (keyword != nullptr) {
        int length = 0;
        folderStart = SwitchFolder(word, keyword, &length);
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
    const char* keyword = FolderSwitchKeyword(word);
    if (keyword == nullptr) {
        return;
    }
    unattendedSetting = 1;

    int length = 0;
    const char* folder = SwitchFolder(word, keyword, &length);
    if (folder == nullptr) {
        return;
    }
    if (length == 0) {
        // "" or a lone quote: a script's empty folder variable. Taking the
        // package's folder, or the dialog's default, would unzip to a place
        // the caller did not name.
        RaiseFatalError(GetString(STRING_BAD_COMMAND_FOLDER));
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
