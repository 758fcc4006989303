/*
 * Looks the package's path up with FindFirstFileA, which names the file by its long name, and
 * writes that name over the path's last component when it fits.
 */
#include "startup/long_name.h"

#include <windows.h>

#include "startup/state.h"

void UseLongFileName(char* path) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(path, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    FindClose(search);
    char* last = path;
    for (char* scan = path; *scan != '\0'; ++scan) {
        if (*scan == '\\' || *scan == '/') {
            last = scan + 1;
        }
    }
    int room = PATH_BUFFER_SIZE - static_cast<int>(last - path);
    if (lstrlenA(entry.cFileName) < room) {
        lstrcpyA(last, entry.cFileName);
    }
}
