// Links already in the unzip-to folder: a symbolic link or junction on an
// entry's path would carry the entry's file outside the folder. The folder
// itself may be one; a person chose it.
#include <windows.h>

#include "extract/paths.h"
#include "extract/state.h"
#include "startup/state.h"

// False when nothing exists at `path`; otherwise sets *isLink to whether it
// is a reparse point. Wine reports a Unix symbolic link so, and lists a
// dangling one too.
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

void RefuseLinkOnTargetPath() {
    char path[JOIN_BUFFER_SIZE];
    path[0] = '\0';
    if (unzipFolder[0] != '\0') {
        lstrcpynA(path, unzipFolder, PATH_BUFFER_SIZE);
        AppendBackslash(path, JOIN_BUFFER_SIZE);
    }
    int length = lstrlenA(path);
    const char* name = extractState.outputName;
    if (IsSeparator(*name)) {
        ++name;  // the one leading separator that the join drops
    }
    while (*name != '\0') {
        const char* end = name;
        while (*end != '\0' && !IsSeparator(*end)) {
            end = CharNextA(end);
        }
        int componentLength = static_cast<int>(end - name);
        if (componentLength > 0) {
            if (length + componentLength + 2 > JOIN_BUFFER_SIZE) {
                return;  // longer than any path: the join refuses it
            }
            CopyMemory(path + length, name, componentLength);
            length += componentLength;
            path[length] = '\0';
            bool isLink = false;
            if (!LookAt(path, &isLink)) {
                return;  // nothing below a missing folder exists yet
            }
            if (isLink) {
                RaiseUnsafeEntryName();
            }
            path[length++] = '\\';
            path[length] = '\0';
        }
        name = (*end == '\0') ? end : end + 1;
    }
}
