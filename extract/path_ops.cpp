/*
 * Each path helper comes in an ANSI and a UTF-16 form: the shared steps are templates over the
 * character type, and thin overloads pick the A or W API call. Attribute lookups go through
 * LookAtPath, on which PathExists builds. The scanning helpers step with NextChar, so a trail byte
 * of a double-byte character is never read as a separator.
 */
#include "extract/path_ops.h"

#include <windows.h>

#include "startup/state.h"

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsSeparator(WCHAR c) {
    return c == '\\' || c == '/';
}

// These A and W pairs let the templates call one name for either path form.
static DWORD AttributesOf(const char* path) {
    return GetFileAttributesA(path);
}

static DWORD AttributesOf(const WCHAR* path) {
    return GetFileAttributesW(path);
}

static HANDLE FindFirst(const char* path, WIN32_FIND_DATAA* found) {
    return FindFirstFileA(path, found);
}

static HANDLE FindFirst(const WCHAR* path, WIN32_FIND_DATAW* found) {
    return FindFirstFileW(path, found);
}

// What the folder's listing shows for the name.
template <typename Char, typename FindData>
static bool ListedAttributes(const Char* path, DWORD* attributes) {
    FindData found;
    HANDLE search = FindFirst(path, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(search);
    *attributes = found.dwFileAttributes;
    return true;
}

// One attribute query: a link's own attributes, not those of what it leads
// to, and nothing for a link that leads nowhere. Something that is there but
// will not give its attributes (a device, a file in use) is looked up in
// its folder's listing instead, as before every look was.
template <typename Char, typename FindData>
static bool LookAtPath(const Char* path, DWORD* attributes) {
    DWORD found = AttributesOf(path);
    if (found != INVALID_FILE_ATTRIBUTES) {
        *attributes = found;
        return true;
    }
    // A missing name or a missing folder means nothing is there, so the listing is only tried for
    // other failures.
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return false;
    }
    return ListedAttributes<Char, FindData>(path, attributes);
}

bool PathAttributes(const char* path, DWORD* attributes) {
    return LookAtPath<char, WIN32_FIND_DATAA>(path, attributes);
}

bool PathAttributes(const WCHAR* path, DWORD* attributes) {
    return LookAtPath<WCHAR, WIN32_FIND_DATAW>(path, attributes);
}

template <typename Char>
static bool PathExistsOf(const Char* path, int* isFolder) {
    DWORD attributes = 0;
    if (!PathAttributes(path, &attributes)) {
        return false;
    }
    // *isFolder is never cleared here, so a caller starts it at 0 to tell a file from a folder.
    if (isFolder != nullptr && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *isFolder = 1;
    }
    return true;
}

bool PathExists(const char* path, int* isFolder) {
    return PathExistsOf(path, isFolder);
}

bool PathExists(const WCHAR* path, int* isFolder) {
    return PathExistsOf(path, isFolder);
}

bool CreateFolder(const char* path) {
    return CreateDirectoryA(path, nullptr) != FALSE;
}

bool CreateFolder(const WCHAR* path) {
    return CreateDirectoryW(path, nullptr) != FALSE;
}

void ShowPath(const char* path, char* shown, int size) {
    lstrcpynA(shown, path, size);
}

void ShowPath(const WCHAR* path, char* shown, int size) {
    // A conversion that does not fit stops where the buffer ends.
    ZeroMemory(shown, size);
    // Passing size - 1 keeps the last byte of the zeroed buffer as a terminator, also when the
    // conversion fails or is cut short.
    WideCharToMultiByte(CP_ACP, 0, path, -1, shown, size - 1, nullptr, nullptr);
}

void WideUnzipFolder(WCHAR* folder) {
    // A failed conversion leaves an empty folder rather than a half-written one.
    if (MultiByteToWideChar(CP_ACP, 0, unzipFolder, -1, folder, PATH_BUFFER_SIZE) == 0) {
        folder[0] = 0;
    }
}

bool IsValidDrive(const char* path) {
    char root[4] = {path[0], ':', '\\', '\0'};
    // DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR are the only types below DRIVE_REMOVABLE, so every other
    // drive type counts as valid.
    return GetDriveTypeA(root) >= DRIVE_REMOVABLE;
}

template <typename Char>
static bool EndsInSeparatorOf(const Char* path) {
    const Char* last = nullptr;
    // last ends on the first byte of the final character, not on its last byte.
    for (const Char* c = path; *c != '\0'; c = NextChar(c)) {
        last = c;
    }
    return last != nullptr && IsSeparator(*last);
}

bool EndsInSeparator(const char* path) {
    return EndsInSeparatorOf(path);
}

bool EndsInSeparator(const WCHAR* path) {
    return EndsInSeparatorOf(path);
}

template <typename Char>
static void AppendBackslashTo(Char* path, int size) {
    int length = TextLength(path);
    if (EndsInSeparator(path)) {
        return;
    }
    // The backslash and the terminator need two more units: with size 4, "abc" gets nothing
    // appended, and no error is given.
    if (length + 2 <= size) {
        path[length] = '\\';
        path[length + 1] = '\0';
    }
}

void AppendBackslash(char* path, int size) {
    AppendBackslashTo(path, size);
}

void AppendBackslash(WCHAR* path, int size) {
    AppendBackslashTo(path, size);
}

void CollapseSeparators(char* path) {
    char* from = path;
    // The two separators of a UNC prefix are kept, and afterSeparator starts true, so three
    // leading backslashes become two.
    if (path[0] == '\\' && path[1] == '\\') {
        from += 2;
    }
    char* to = from;
    bool afterSeparator = from != path;
    while (*from != '\0') {
        char* next = NextChar(from);
        bool separator = IsSeparator(*from);
        if (!(separator && afterSeparator)) {
            // A multi-byte character is copied whole, byte by byte up to next.
            while (from < next) {
                *to++ = *from++;
            }
        }
        from = next;
        afterSeparator = separator;
    }
    *to = '\0';
}

void StripTrailingBackslash(char* path) {
    char* before = nullptr;
    char* last = nullptr;
    for (char* c = path; *c != '\0'; c = NextChar(c)) {
        before = last;
        last = c;
    }
    // A length above 2 means last and before were both set: "ab\" becomes "ab", while "C:\" and
    // "x\\" stay.
    if (lstrlenA(path) > 2 && *last == '\\' && *before != '\\' && *before != ':') {
        *last = '\0';
    }
}

template <typename Char>
static const Char* BaseNameOf(const Char* path) {
    const Char* base = path;
    if (*path == '\0') {
        return base;
    }
    // Scanning starts at the second character, so "\name" is returned whole; a path ending in a
    // separator gives an empty base.
    for (const Char* c = NextChar(path); *c != '\0'; c = NextChar(c)) {
        if (IsSeparator(*c)) {
            base = c + 1;
        }
    }
    return base;
}

const char* BaseName(const char* path) {
    return BaseNameOf(path);
}

const WCHAR* BaseName(const WCHAR* path) {
    return BaseNameOf(path);
}
