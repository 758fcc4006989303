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

bool EndsInSeparator(const char* path) {
    const char* last = nullptr;
    for (const char* c = path; *c != '\0'; c = CharNextA(c)) {
        last = c;
    }
    return last != nullptr && IsSeparator(*last);
}

void AppendBackslash(char* path, int size) {
    int length = lstrlenA(path);
    if (EndsInSeparator(path)) {
        return;
    }
    if (length + 2 <= size) {
        path[length] = '\\';
        path[length + 1] = '\0';
    }
}

void StripTrailingBackslash(char* path) {
    char* before = nullptr;
    char* last = nullptr;
    for (char* c = path; *c != '\0'; c = CharNextA(c)) {
        before = last;
        last = c;
    }
    if (lstrlenA(path) > 2 && *last == '\\' && *before != '\\' && *before != ':') {
        *last = '\0';
    }
}

const char* BaseName(const char* path) {
    const char* base = path;
    if (*path == '\0') {
        return base;
    }
    for (const char* c = CharNextA(path); *c != '\0'; c = CharNextA(c)) {
        if (IsSeparator(*c)) {
            base = c + 1;
        }
    }
    return base;
}
