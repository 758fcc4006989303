// The few Win32 types, constants and calls that the extraction engine uses,
// for the native build of the engine on Linux (sanitizers, fuzzing). Written
// from what the engine expects of each call; layer.cpp implements the calls
// over POSIX files and answers the user-interface calls from the test's
// script (layer.h). Only what the engine's code names, and the values its
// calls answer with, are here.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <stdarg.h>

// Calling conventions have no meaning on x86_64 Linux.
#define WINAPI
#define CALLBACK

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;  // 32 bits, as on Windows
typedef unsigned int UINT;
typedef int32_t HRESULT;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef size_t SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCCH;
typedef void* LPVOID;

typedef void* HANDLE;
typedef int HFILE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef struct NativeWindow* HWND;
typedef struct NativeInstance* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct NativeCursor* HCURSOR;
typedef struct NativeFont* HFONT;

#define TRUE 1
#define FALSE 0
#define HFILE_ERROR (-1)
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define MAX_PATH 260

#define HIWORD(value) (static_cast<WORD>((static_cast<DWORD>(value) >> 16) & 0xFFFF))
#define CopyMemory(destination, source, length) memcpy((destination), (source), (length))
#define MoveMemory(destination, source, length) memmove((destination), (source), (length))
#define ZeroMemory(destination, length) memset((destination), 0, (length))
#define SecureZeroMemory(destination, length) explicit_bzero((destination), (length))

inline HANDLE LongToHandle(LONG value) {
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(value));
}

// Files: _lopen, _lcreat, _lread, _lwrite, _llseek, _lclose.
enum : int { OF_READ = 0x0000, OF_SHARE_DENY_WRITE = 0x0020 };
enum : int { FILE_BEGIN = 0, FILE_CURRENT = 1 };

HFILE _lopen(LPCSTR path, int mode);
HFILE _lcreat(LPCSTR path, int attribute);
UINT _lread(HFILE file, LPVOID buffer, UINT count);        // the count read, or HFILE_ERROR
UINT _lwrite(HFILE file, LPCCH buffer, UINT count);        // the count written, or HFILE_ERROR
LONG _llseek(HFILE file, LONG offset, int origin);         // the new position, or HFILE_ERROR
HFILE _lclose(HFILE file);
// Closes a handle that CreateFileA or CreateFileW gave.
BOOL CloseHandle(HANDLE handle);

inline LONG HandleToLong(HANDLE handle) {
    return static_cast<LONG>(reinterpret_cast<LONG_PTR>(handle));
}
enum : DWORD { GENERIC_READ = 0x80000000, GENERIC_WRITE = 0x40000000, FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2 };
enum : DWORD { CREATE_NEW = 1, OPEN_EXISTING = 3 };
enum : DWORD { FILE_FLAG_BACKUP_SEMANTICS = 0x02000000, FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000 };
enum : DWORD { ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3, ERROR_ACCESS_DENIED = 5, ERROR_FILE_EXISTS = 80 };
// Set by CreateFileA and GetFileAttributesA alone.
DWORD GetLastError();
// CREATE_NEW only; the handle is the file's HFILE.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);

enum : DWORD { FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_NORMAL = 0x80, FILE_ATTRIBUTE_REPARSE_POINT = 0x400 };

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Code page 1252 for the characters below 0x100, nothing for the rest.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};

HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found);
enum : DWORD { INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF };
// The attributes FindFirstFileA would find, or INVALID_FILE_ATTRIBUTES with
// ERROR_FILE_NOT_FOUND.
DWORD GetFileAttributesA(LPCSTR path);
BOOL FindClose(HANDLE search);
BOOL CreateDirectoryA(LPCSTR path, void* security);
BOOL DeleteFileA(LPCSTR path);
enum : DWORD { MOVEFILE_REPLACE_EXISTING = 0x1 };
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name);

// The wide calls name files in UTF-16; the layer hands them on to the calls
// above as UTF-8, which is how Linux names the files.
HANDLE FindFirstFileW(LPCWSTR path, WIN32_FIND_DATAW* found);
DWORD GetFileAttributesW(LPCWSTR path);
BOOL CreateDirectoryW(LPCWSTR path, void* security);
BOOL DeleteFileW(LPCWSTR path);
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name);
enum : DWORD { CREATE_ALWAYS = 2 };
// CREATE_NEW as CreateFileA; CREATE_ALWAYS creates or truncates.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD disposition, DWORD attributes,
                   HANDLE model);

enum : UINT {
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
};
UINT GetDriveTypeA(LPCSTR root);
// Milliseconds of the monotonic clock.
DWORD GetTickCount();
// Change notifications: the layer gives none, so every target's folders are
// looked at whole.
enum : DWORD { FILE_NOTIFY_CHANGE_DIR_NAME = 0x2, WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258, WAIT_FAILED = 0xFFFFFFFF };
HANDLE FindFirstChangeNotificationA(LPCSTR path, BOOL subtree, DWORD filter);
HANDLE FindFirstChangeNotificationW(LPCWSTR path, BOOL subtree, DWORD filter);
BOOL FindNextChangeNotification(HANDLE watch);
BOOL FindCloseChangeNotification(HANDLE watch);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds);
BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize, DWORD* serial,
                           DWORD* longestComponent, DWORD* flags, LPSTR fileSystem,
                           DWORD fileSystemSize);

BOOL DosDateTimeToFileTime(WORD date, WORD time, FILETIME* fileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* universal);
BOOL SetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed,
                 const FILETIME* written);

// Environment and system folders.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR value, DWORD size);
UINT GetWindowsDirectoryA(LPSTR folder, UINT size);

// Memory: both heaps hand out fixed, zero-fillable blocks; a handle is the
// block's address.
enum : UINT {
    LMEM_ZEROINIT = 0x0040,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
};
HLOCAL LocalAlloc(UINT flags, SIZE_T size);
HLOCAL LocalFree(HLOCAL block);
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

// Strings of the ANSI code page (here: one byte per character).
int lstrlenA(LPCSTR text);
LPSTR lstrcpyA(LPSTR destination, LPCSTR source);
LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int size);
int lstrcmpA(LPCSTR first, LPCSTR second);
LPSTR CharNextA(LPCSTR at);
BOOL IsDBCSLeadByte(BYTE c);
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_ERR_INVALID_CHARS 0x8
#define WC_NO_BEST_FIT_CHARS 0x400
// CP_UTF8 converts UTF-8 (refusing what is not, with MB_ERR_INVALID_CHARS);
// any other code page takes each byte as the character of that value. A
// length of -1 converts the terminator too.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int length, LPWSTR wide, int size);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideLength, LPSTR bytes, int size,
                        LPCCH defaultChar, BOOL* usedDefault);
int lstrlenW(LPCWSTR text);
LPWSTR lstrcpynW(LPWSTR destination, LPCWSTR source, int size);
BOOL OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length);
// Writes at most 1024 characters and the terminator; knows %s %c %d %u %x
// %X, each with "-", "0", a width and "l" (32 bits, as int), and %%.
int wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments);

[[noreturn]] void ExitProcess(UINT code);

// Message boxes.
enum : UINT {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_TYPEMASK = 0x000F,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_DEFBUTTON2 = 0x0100,
};
enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Standard error, where quiet mode writes its answered boxes. The native
// programs run nothing quiet: there is no handle, and nothing is written.
enum : DWORD { STD_ERROR_HANDLE = static_cast<DWORD>(-12) };
HANDLE GetStdHandle(DWORD which);
BOOL WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, void* overlapped);
// No handle is a console here.
BOOL GetConsoleMode(HANDLE handle, DWORD* mode);
BOOL WriteConsoleW(HANDLE console, const void* text, DWORD units, DWORD* written, void* reserved);

// Windows, the message queue, cursors.
struct POINT {
    LONG x;
    LONG y;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
enum : UINT {
    WM_SETCURSOR = 0x0020,
    WM_VKEYTOITEM = 0x002E,
    WM_NCMOUSEMOVE = 0x00A0,
    WM_NCLBUTTONDOWN = 0x00A1,
    WM_NCLBUTTONDBLCLK = 0x00A3,
    WM_KEYDOWN = 0x0100,
    WM_CHAR = 0x0102,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_USER = 0x0400,
};
enum : UINT { PM_REMOVE = 0x0001 };
enum : WORD { KF_UP = 0x8000 };

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int item);
LRESULT SendDlgItemMessageA(HWND dialog, int item, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int item, LPCSTR text);
BOOL InvalidateRect(HWND window, const RECT* area, BOOL erase);
BOOL UpdateWindow(HWND window);
HCURSOR SetCursor(HCURSOR cursor);
// The system's cursors by number, as MAKEINTRESOURCE passes them.
#define IDC_ARROW (reinterpret_cast<LPCSTR>(32512))
#define IDC_WAIT (reinterpret_cast<LPCSTR>(32514))
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
