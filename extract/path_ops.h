// The small path operations. A target path takes one of two forms: bytes of
// the process's ANSI code page, or UTF-16 for an entry whose name is stored
// as UTF-8. The path steps are written once, over both; these are the calls
// they make in each form. Both "\" and "/" separate components wherever a
// path is scanned; every separator written is a backslash.
#pragma once

#include <windows.h>

// Steps over one character: by the ANSI code page's lead bytes, or one UTF-16
// unit (a surrogate is never a separator). No code page has a lead byte below
// 0x80, so ASCII is stepped without the call that every byte of every path
// would otherwise make. At the terminator it stays, as CharNextA does.
inline const char* NextChar(const char* c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte != 0 && byte < 0x80) {
        return c + 1;
    }
    return CharNextA(c);
}
inline char* NextChar(char* c) {
    return const_cast<char*>(NextChar(static_cast<const char*>(c)));
}
inline const WCHAR* NextChar(const WCHAR* c) {
    return c + 1;
}
inline WCHAR* NextChar(WCHAR* c) {
    return c + 1;
}

inline int TextLength(const char* text) {
    return lstrlenA(text);
}
inline int TextLength(const WCHAR* text) {
    return lstrlenW(text);
}

// Copies at most size - 1 characters and a terminator.
inline void CopyText(char* to, const char* from, int size) {
    lstrcpynA(to, from, size);
}
inline void CopyText(WCHAR* to, const WCHAR* from, int size) {
    lstrcpynW(to, from, size);
}

// The path as a message shows it, into `shown` (`size` bytes, terminated):
// UTF-16 in the ANSI code page, with the system's default character for what
// the code page cannot show.
void ShowPath(const char* path, char* shown, int size);
void ShowPath(const WCHAR* path, char* shown, int size);

// The unzip-to folder in UTF-16, into PATH_BUFFER_SIZE units.
void WideUnzipFolder(WCHAR* folder);

// False when nothing exists at `path`; else its attributes: one
// GetFileAttributes, and the folder's listing only when that fails for
// another reason than a missing name.
bool PathAttributes(const char* path, DWORD* attributes);
bool PathAttributes(const WCHAR* path, DWORD* attributes);

// False when nothing exists at `path`. When something does and `isFolder` is
// given, sets *isFolder to 1 if it is a folder; otherwise leaves it alone.
bool PathExists(const char* path, int* isFolder);
bool PathExists(const WCHAR* path, int* isFolder);

bool CreateFolder(const char* path);
bool CreateFolder(const WCHAR* path);

// True when the drive named by the path's first character has a root.
bool IsValidDrive(const char* path);

// True when the path's last character is "\" or "/". Paths are scanned by
// characters of the ANSI code page: the second byte of a double-byte
// character is never taken for a separator.
bool EndsInSeparator(const char* path);
bool EndsInSeparator(const WCHAR* path);

// Appends "\" unless the path ends in a separator ("" becomes "\"), never
// growing it past `size` bytes with the terminator.
void AppendBackslash(char* path, int size);
void AppendBackslash(WCHAR* path, int size);

// Drops the second and later separators of each run ("out\\\\" becomes
// "out\\"), but for the two that begin a UNC path. Scanned by characters.
void CollapseSeparators(char* path);

// Drops one final "\" unless the path is 2 characters or less, or the
// character before it is "\" or ":" (C:\ and \\ stay).
void StripTrailingBackslash(char* path);

// The text after the last separator; the first character is never taken as
// one, so a path without a separator after it is returned whole.
const char* BaseName(const char* path);
const WCHAR* BaseName(const WCHAR* path);

// True for "\" and "/".
bool IsSeparator(char c);
bool IsSeparator(WCHAR c);
