#include "extract/default_folder.h"

#include <windows.h>

#include "extract/path_ops.h"
#include "resources/resource_store.h"
#include "startup/state.h"

bool HasUnsupportedCharacters(const char* path) {
    if (path == nullptr) {
        return false;
    }
    const char* scan = path;
    while (*scan != '\0') {
        const char* next = CharNextA(scan);
        if (next - scan > 1 && (IsSeparator(scan[0]) || IsSeparator(scan[1]))) {
            return true;
        }
        scan = next;
    }
    return false;
}

// A variable's value, when it fits a path buffer, is not empty and holds no
// character the path handling cannot split. A value too long for the buffer
// makes the call return the size it would need: not taken.
static bool ReadFolderVariable(const char* name, char* value) {
    DWORD length = GetEnvironmentVariableA(name, value, PATH_BUFFER_SIZE);
    return length != 0 && length < PATH_BUFFER_SIZE && value[0] != '\0' && !HasUnsupportedCharacters(value);
}

// The Windows folder's TEMP, made when missing; something else of that name
// is not taken.
static bool ReadWindowsTemp(char* value) {
    UINT folderLength = GetWindowsDirectoryA(value, WINDOWS_FOLDER_LIMIT);
    if (folderLength == 0 || folderLength >= WINDOWS_FOLDER_LIMIT) {
        return false;
    }
    AppendBackslash(value, DEFAULT_FOLDER_BUFFER_SIZE);
    int length = lstrlenA(value);
    lstrcpynA(value + length, GetString(STRING_TEMP), DEFAULT_FOLDER_BUFFER_SIZE - length);
    int isFolder = 0;
    if (PathExists(value, &isFolder)) {
        if (!isFolder) {
            return false;
        }
    } else if (!CreateFolder(value)) {
        return false;
    }
    return !HasUnsupportedCharacters(value);
}

bool FindDefaultFolder(char* folder) {
    char value[DEFAULT_FOLDER_BUFFER_SIZE];
    if (!ReadFolderVariable("TMP", value) && !ReadFolderVariable("TEMP", value) && !ReadWindowsTemp(value)) {
        return false;
    }
    StripTrailingBackslash(value);
    lstrcpynA(folder, value, PATH_BUFFER_SIZE);
    return true;
}
