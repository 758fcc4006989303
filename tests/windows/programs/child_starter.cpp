// Stands in for an installer that hands its work to a child and ends at
// once: starts itself again with the argument "child" and ends. The child
// ends a second later, after writing "child done" to the file VELLOX_RECORD
// names.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const char* line = GetCommandLineA();
    int length = lstrlenA(line);
    bool child = length >= 5 && lstrcmpA(line + length - 5, "child") == 0;
    if (child) {
        Sleep(1000);
        char path[MAX_PATH];
        DWORD size = GetEnvironmentVariableA("VELLOX_RECORD", path, sizeof path);
        if (size == 0 || size >= sizeof path) return 1;
        HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 1;
        DWORD written = 0;
        WriteFile(file, "child done", 10, &written, nullptr);
        CloseHandle(file);
        return 0;
    }
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    char childLine[MAX_PATH + 16];
    wsprintfA(childLine, "\"%s\" child", self);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(self, childLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
