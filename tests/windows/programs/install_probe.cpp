// Stands in for an installer that a package runs after the unzip. Writes to
// the file VELLOX_RECORD names, as UTF-8 lines: "arg=" and each argument as
// the C runtime splits the command line, "line=" and the command line after
// the quoted program path and its blank, as received, "cwd=" and its current folder,
// "parent=" and its parent's process id. With VELLOX_EXTRA set, also writes
// a file of that name into its current folder. With VELLOX_RELEASE set, then
// waits (at most a minute) until that file exists. Ends with the exit code
// that VELLOX_EXIT gives, 0 without one. Plain Win32, so that it stays small
// and starts quickly on the 32-bit bench.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

namespace {

enum { TEXT_SIZE = 8192, NAME_SIZE = 2 * MAX_PATH };

char record[TEXT_SIZE];

void Add(const char* text) { lstrcpynA(record + lstrlenA(record), text, TEXT_SIZE - lstrlenA(record)); }

void AddWide(const wchar_t* text) {
    int length = lstrlenA(record);
    WideCharToMultiByte(CP_UTF8, 0, text, -1, record + length, TEXT_SIZE - length, nullptr, nullptr);
}

bool Variable(const wchar_t* name, wchar_t* value) {
    DWORD length = GetEnvironmentVariableW(name, value, NAME_SIZE);
    return length != 0 && length < NAME_SIZE;
}

DWORD ParentId() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    }
    CloseHandle(snapshot);
    return parent;
}

// Written aside and renamed, so that a reader never sees half of it.
bool WriteAll(const wchar_t* path, const char* text) {
    wchar_t partial[NAME_SIZE + 8];
    wsprintfW(partial, L"%s.part", path);
    HANDLE file = CreateFileW(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, text, DWORD(lstrlenA(text)), &written, nullptr);
    CloseHandle(file);
    return MoveFileW(partial, path) != FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) {
        Add("arg=");
        AddWide(words[i]);
        Add("\r\n");
    }
    const wchar_t* line = GetCommandLineW();
    if (*line == '"') {
        for (++line; *line != 0 && *line != '"'; ++line) {
        }
        if (*line == '"') ++line;
        if (*line == ' ') ++line;
    }
    Add("line=");
    AddWide(line);
    Add("\r\n");
    wchar_t text[NAME_SIZE];
    GetCurrentDirectoryW(NAME_SIZE, text);
    Add("cwd=");
    AddWide(text);
    char parent[32];
    wsprintfA(parent, "\r\nparent=%lu\r\n", ParentId());
    Add(parent);
    if (Variable(L"VELLOX_EXTRA", text)) WriteAll(text, "written by the program\r\n");
    if (!Variable(L"VELLOX_RECORD", text) || !WriteAll(text, record)) return 1;
    if (Variable(L"VELLOX_RELEASE", text)) {
        for (int waited = 0; waited < 600 && GetFileAttributesW(text) == INVALID_FILE_ATTRIBUTES; ++waited) Sleep(100);
    }
    wchar_t code[16];
    int exitCode = 0;
    if (GetEnvironmentVariableW(L"VELLOX_EXIT", code, 16) != 0) {
        for (const wchar_t* c = code; *c >= '0' && *c <= '9'; ++c) exitCode = exitCode * 10 + (*c - '0');
    }
    return exitCode;
}
