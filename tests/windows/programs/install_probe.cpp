// Stands in for an installer that a package runs after the unzip. Writes to
// the file VELLOX_RECORD names, as UTF-8 lines: "arg=" and each argument as
// the C runtime splits the command line, "cwd=" and its current folder,
// "parent=" and its parent's process id. With VELLOX_EXTRA set, also writes
// a file of that name into its current folder. With VELLOX_RELEASE set, then
// waits (at most a minute) until that file exists. Ends with the exit code
// that VELLOX_EXIT gives, 0 without one.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &bytes[0], size, nullptr, nullptr);
    return bytes;
}

std::wstring Variable(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2];
    DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return length == 0 || length >= MAX_PATH * 2 ? L"" : value;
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

bool WriteAll(const std::wstring& path, const std::string& text) {
    // Written aside and renamed, so that a reader never sees half of it.
    std::wstring partial = path + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileW(partial.c_str(), path.c_str()) != FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    std::string record;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; i < count; ++i) record += "arg=" + Utf8(words[i]) + "\r\n";
    wchar_t folder[MAX_PATH * 2];
    GetCurrentDirectoryW(MAX_PATH * 2, folder);
    record += "cwd=" + Utf8(folder) + "\r\n";
    record += "parent=" + std::to_string(ParentId()) + "\r\n";
    std::wstring extra = Variable(L"VELLOX_EXTRA");
    if (!extra.empty()) WriteAll(extra, "written by the program\r\n");
    if (!WriteAll(Variable(L"VELLOX_RECORD"), record)) return 1;
    std::wstring release = Variable(L"VELLOX_RELEASE");
    for (int waited = 0; !release.empty() && waited < 600 && GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES;
         ++waited) {
        Sleep(100);
    }
    return _wtoi(Variable(L"VELLOX_EXIT").c_str());
}
