/*
 * Loads DLLs by a full path built from GetSystemDirectoryA, so LoadLibraryA never searches other
 * folders. LoadShell32 caches its handle in shellLibrary, and a failed load is tried again on the
 * next call.
 */
#include "startup/system_library.h"

#include "startup/state.h"

HMODULE LoadSystemLibrary(const char* name) {
    char path[PATH_BUFFER_SIZE];
    UINT length = GetSystemDirectoryA(path, sizeof path);
    // Leaves room for the backslash, the name and the terminator.
    if (length == 0 || length + 1 + lstrlenA(name) + 1 > sizeof path) {
        return nullptr;
    }
    lstrcatA(path, "\\");
    lstrcatA(path, name);
    return LoadLibraryA(path);
}

HMODULE LoadShell32() {
    if (shellLibrary == nullptr) {
        shellLibrary = LoadSystemLibrary("Shell32.dll");
    }
    return shellLibrary;
}
