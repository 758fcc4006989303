// Links already in the unzip-to folder: a symbolic link or junction on an
// entry's path would carry the entry's file outside the folder. The folder
// itself may be one; a person chose it.
#include "extract/reparse_point.h"

#include <windows.h>

#include "extract/path_ops.h"
#include "extract/state.h"
#include "extract/target_path.h"
#include "extract/unsafe_name.h"
#include "startup/state.h"

// The deepest folder of this run, with its final backslash, that exists and
// whose folders below the unzip-to folder were found to be no links: the
// entries of one folder look at it once, not once each (a look is costly).
// The run makes folders, never links. One for each form of path.
static char checkedFolder[JOIN_BUFFER_SIZE];
static WCHAR wideCheckedFolder[JOIN_BUFFER_SIZE];

void ForgetCheckedFolders() {
    checkedFolder[0] = '\0';
    wideCheckedFolder[0] = '\0';
}

// False when nothing exists at `path`; otherwise sets *isLink to whether it
// is a reparse point. Wine shows a Unix symbolic link to a folder so.
template <typename Char>
static bool LookAt(const Char* path, bool* isLink) {
    DWORD attributes = 0;
    if (!PathAttributes(path, &attributes)) {
        return false;
    }
    *isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    return true;
}

// `folder`, "\" and the entry's `name` (not yet joined) with every separator
// a backslash, into `path`; false when it is longer than any path.
template <typename Char>
static bool FormTargetPath(Char* path, const Char* folder, const Char* name) {
    path[0] = '\0';
    if (folder[0] != '\0') {
        CopyText(path, folder, PATH_BUFFER_SIZE);
        AppendBackslash(path, JOIN_BUFFER_SIZE);
    }
    if (IsSeparator(*name)) {
        ++name;  // the one leading separator that the join drops
    }
    int length = TextLength(path);
    if (length + TextLength(name) >= JOIN_BUFFER_SIZE) {
        return false;
    }
    CopyText(path + length, name, JOIN_BUFFER_SIZE - length);
    for (Char* c = path + length; *c != '\0'; c = NextChar(c)) {
        if (*c == '/') {
            *c = '\\';
        }
    }
    return true;
}

// True when `path` begins with the checked folder.
template <typename Char>
static bool IsInCheckedFolder(const Char* path, const Char* checked) {
    if (checked[0] == '\0') {
        return false;
    }
    for (int i = 0; checked[i] != '\0'; ++i) {
        if (path[i] != checked[i]) {
            return false;
        }
    }
    return true;
}

template <typename Char>
static void RefuseLinks(const Char* folder, const Char* name, Char* checked) {
    Char path[JOIN_BUFFER_SIZE];
    if (!FormTargetPath(path, folder, name)) {
        return;  // the join refuses it
    }
    int scan = folder[0] != '\0' ? TextLength(folder) : 0;
    if (IsInCheckedFolder(path, checked)) {
        scan = TextLength(checked);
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
            end += static_cast<int>(NextChar(path + end) - (path + end));
        }
        Char separator = path[end];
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
        CopyText(checked, path, end + 2);
        scan = end + 1;
    }
}

void RefuseLinkOnTargetPath() {
    if (extractState.wideName) {
        WCHAR folder[PATH_BUFFER_SIZE];
        WideUnzipFolder(folder);
        RefuseLinks<WCHAR>(folder, extractState.wideTarget, wideCheckedFolder);
    } else {
        RefuseLinks<char>(unzipFolder, extractState.entryPath, checkedFolder);
    }
}
