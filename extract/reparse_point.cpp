// Links already in the unzip-to folder: a symbolic link or junction on an
// entry's path would carry the entry's file outside the folder. The folder
// itself may be one; a person chose it.
#include <windows.h>

#include "extract/paths.h"
#include "extract/state.h"
#include "startup/state.h"

// The deepest folder of this run, with its final backslash, that exists and
// whose folders below the unzip-to folder were found to be no links: the
// entries of one folder look at it once, not once each (a look is costly).
// The run makes folders, never links.
static char checkedFolder[JOIN_BUFFER_SIZE];

void ForgetCheckedFolders() {
    checkedFolder[0] = '\0';
}

// False when nothing exists at `path`; otherwise sets *isLink to whether it
// is a reparse point. Wine shows a Unix symbolic link to a folder so.
static bool LookAt(const char* path, bool* isLink) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    *isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return true;
}

// The unzip-to folder, "\" and the entry's name (entryPath, not yet joined)
// with every separator a backslash, into `path`; false when it is longer
// than any path.
static bool FormTargetPath(char* path) {
    path[0] = '\0';
    if (unzipFolder[0] != '\0') {
        lstrcpynA(path, unzipFolder, PATH_BUFFER_SIZE);
        AppendBackslash(path, JOIN_BUFFER_SIZE);
    }
    const char* name = extractState.entryPath;
    if (IsSeparator(*name)) {
        ++name;  // the one leading separator that the join drops
    }
    int length = lstrlenA(path);
    if (length + lstrlenA(name) >= JOIN_BUFFER_SIZE) {
        return false;
    }
    lstrcpyA(path + length, name);
    for (char* c = path + length; *c != '\0'; c = CharNextA(c)) {
        if (*c == '/') {
            *c = '\\';
        }
    }
    return true;
}

// True when `path` begins with the checked folder.
static bool IsInCheckedFolder(const char* path) {
    if (checkedFolder[0] == '\0') {
        return false;
    }
    for (int i = 0; checkedFolder[i] != '\0'; ++i) {
        if (path[i] != checkedFolder[i]) {
            return false;
        }
    }
    return true;
}

void RefuseLinkOnTargetPath() {
    char path[JOIN_BUFFER_SIZE];
    if (!FormTargetPath(path)) {
        return;  // the join refuses it
    }
    int scan = unzipFolder[0] != '\0' ? lstrlenA(unzipFolder) : 0;
    if (IsInCheckedFolder(path)) {
        scan = lstrlenA(checkedFolder);
    }
    for (;;) {
        while (path[scan] == '\\') {
            ++scan;
        }
        if (path[scan] == '\0') {
            return;
        }
        int end = scan;
        while (path[end] != '\0' && path[end] != '\\') {
            end += static_cast<int>(CharNextA(path + end) - (path + end));
        }
        char separator = path[end];
        path[end] = '\0';
        bool isLink = false;
        bool exists = LookAt(path, &isLink);
        path[end] = separator;
        if (exists && isLink) {
            RaiseUnsafeEntryName();
        }
        if (!exists || separator == '\0') {
            return;  // nothing below a missing folder exists yet
        }
        lstrcpynA(checkedFolder, path, end + 2);
        scan = end + 1;
    }
}
