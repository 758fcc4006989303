#include "extract/known_folders.h"

#include <windows.h>

#include "extract/path_ops.h"
#include "startup/state.h"

enum KnownForm { KNOWN_NONE, KNOWN_ANSI, KNOWN_WIDE };

// One wait looks at every watch of the chain, and a wait takes at most 64.
enum { KNOWN_CHAIN_MOST = 64 };

// The chain's deepest folder, in the form its targets took; each folder of
// the chain ends where its entry of knownEnds says, and knownWatches holds
// its watch.
static KnownForm knownForm;
static char knownPath[PATH_BUFFER_SIZE];
static WCHAR knownWidePath[PATH_BUFFER_SIZE];
static int knownEnds[KNOWN_CHAIN_MOST];
static HANDLE knownWatches[KNOWN_CHAIN_MOST];
static int knownCount;

// Keeps the first `count` folders of the chain.
static void CutChain(int count) {
    while (knownCount > count) {
        --knownCount;
        FindCloseChangeNotification(knownWatches[knownCount]);
    }
    int end = knownCount == 0 ? 0 : knownEnds[knownCount - 1];
    knownPath[end] = '\0';
    knownWidePath[end] = '\0';
}

void ForgetKnownFolders() {
    CutChain(0);
    knownForm = KNOWN_NONE;
}

void LookForFolderChanges() {
    if (knownCount == 0) {
        return;
    }
    DWORD fired = WaitForMultipleObjects(static_cast<DWORD>(knownCount), knownWatches, FALSE, 0);
    if (fired == WAIT_TIMEOUT) {
        return;
    }
    // The first watch that fired: what is above its folder is still known.
    int at = static_cast<int>(fired - WAIT_OBJECT_0);
    if (fired < WAIT_OBJECT_0 || at >= knownCount) {
        CutChain(0);
        return;
    }
    CutChain(at + 1);
    if (!FindNextChangeNotification(knownWatches[at])) {
        CutChain(at);
    }
}

static char* ChainText(const char*) {
    return knownPath;
}

static WCHAR* ChainText(const WCHAR*) {
    return knownWidePath;
}

static KnownForm FormOf(const char*) {
    return KNOWN_ANSI;
}

static KnownForm FormOf(const WCHAR*) {
    return KNOWN_WIDE;
}

// True when the first `length` characters of the chain's text and of `path`
// agree and end a folder of the chain.
template <typename Char>
static bool ChainHolds(const Char* path, int length) {
    if (knownCount == 0 || knownForm != FormOf(path) || length > knownEnds[knownCount - 1]) {
        return false;
    }
    const Char* known = ChainText(path);
    for (int i = 0; i < length; ++i) {
        if (known[i] != path[i]) {
            return false;
        }
    }
    // The texts agree up to a character boundary of both: a separator
    // after it in the chain's text is one.
    return known[length] == '\0' || IsSeparator(known[length]);
}

bool IsKnownFolder(const char* path) {
    return ChainHolds(path, TextLength(path));
}

bool IsKnownFolder(const WCHAR* path) {
    return ChainHolds(path, TextLength(path));
}

static HANDLE StartWatch(const char* path) {
    return FindFirstChangeNotificationA(path, FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
}

static HANDLE StartWatch(const WCHAR* path) {
    return FindFirstChangeNotificationW(path, FALSE, FILE_NOTIFY_CHANGE_DIR_NAME);
}

template <typename Char>
static bool NoteFolder(const Char* path, bool parentKnown) {
    if (knownForm != FormOf(path)) {
        CutChain(0);
        knownForm = FormOf(path);
    }
    int length = TextLength(path);
    // What stays is what lies in front of the folder: its parent at most.
    int keep = knownCount;
    while (keep > 0 && !(knownEnds[keep - 1] < length && IsSeparator(path[knownEnds[keep - 1]]) &&
                         ChainHolds(path, knownEnds[keep - 1]))) {
        --keep;
    }
    CutChain(keep);
    if (!parentKnown || knownCount == KNOWN_CHAIN_MOST || length >= PATH_BUFFER_SIZE) {
        return false;
    }
    HANDLE watch = StartWatch(path);
    if (watch == INVALID_HANDLE_VALUE) {
        return false;
    }
    CopyText(ChainText(path), path, length + 1);
    knownEnds[knownCount] = length;
    knownWatches[knownCount] = watch;
    ++knownCount;
    return true;
}

bool NoteKnownFolder(const char* path, bool parentKnown) {
    return NoteFolder(path, parentKnown);
}

bool NoteKnownFolder(const WCHAR* path, bool parentKnown) {
    return NoteFolder(path, parentKnown);
}
