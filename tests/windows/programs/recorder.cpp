// Stands in for the full archiver: writes the command line it was started
// with to the file that VELLOX_RECORD names, and ends.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("VELLOX_RECORD", path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return 1;
    }
    const char* line = GetCommandLineA();
    // Written aside and renamed, so that a reader never sees half a line.
    char partial[MAX_PATH + 8];
    wsprintfA(partial, "%s.part", path);
    HANDLE file = CreateFileA(partial, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, line, static_cast<DWORD>(lstrlenA(line)), &written, nullptr);
    CloseHandle(file);
    return MoveFileA(partial, path) ? 0 : 1;
}
