#include <windows.h>

#include "extract/paths.h"

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool PathExists(const char* path, int* isFolder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    if (isFolder != nullptr && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *isFolder = 1;
    }
    return true;
}

bool CreateFolder(const char* path) {
    return CreateDirectoryA(path, nullptr) != FALSE;
}

bool IsValidDrive(const char* path) {
    char root[4] = {path[0], ':', '\\', '\0'};
    return GetDriveTypeA(root) >= DRIVE_REMOVABLE;
}

void AppendBackslash(char* path, int size) {
    int length = lstrlenA(path);
    if (length > 0 && IsSeparator(path[length - 1])) {
        return;
    }
    if (length + 2 <= size) {
        path[length] = '\\';
        path[length + 1] = '\0';
    }
}

void StripTrailingBackslash(char* path) {
    int length = lstrlenA(path);
    if (length > 2 && path[length - 1] == '\\' && path[length - 2] != '\\' && path[length - 2] != ':') {
        path[length - 1] = '\0';
    }
}

const char* BaseName(const char* path) {
    for (int i = lstrlenA(path) - 1; i >= 1; --i) {
        if (IsSeparator(path[i])) {
            return path + i + 1;
        }
    }
    return path;
}
