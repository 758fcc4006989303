// Times start-up to the first visible window: starts a program, watches for
// a visible top-level window of its process, closes that window and waits
// for the process to end.
//   start_watch.exe RUNS COMMAND-LINE
// Prints one line per run: the milliseconds from CreateProcessA to the
// window. Exit code 0 when every run showed a window and ended.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

enum : DWORD { WINDOW_TIMEOUT_MS = 20000, EXIT_TIMEOUT_MS = 10000 };

struct Search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK TakeVisibleWindow(HWND window, LPARAM context) {
    Search* search = reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

double Seconds(LARGE_INTEGER count) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// One run: the milliseconds to the window, or a negative value on failure.
double TimeOneStart(const char* commandLine) {
    char line[1024];
    lstrcpynA(line, commandLine, sizeof line);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    LARGE_INTEGER started;
    LARGE_INTEGER shown;
    QueryPerformanceCounter(&started);
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return -1;
    }
    Search search = {process.dwProcessId, nullptr};
    for (;;) {
        EnumWindows(TakeVisibleWindow, reinterpret_cast<LPARAM>(&search));
        QueryPerformanceCounter(&shown);
        if (search.found != nullptr) break;
        if ((Seconds(shown) - Seconds(started)) * 1000 > WINDOW_TIMEOUT_MS ||
            WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) {
            break;
        }
        Sleep(0);
    }
    double milliseconds = (Seconds(shown) - Seconds(started)) * 1000;
    if (search.found == nullptr) {
        milliseconds = -1;
        TerminateProcess(process.hProcess, 1);
    } else {
        PostMessageA(search.found, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process.hProcess, EXIT_TIMEOUT_MS) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        milliseconds = -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return milliseconds;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc == 3 ? atoi(argv[1]) : 0;
    if (runs < 1) {
        fprintf(stderr, "usage: start_watch.exe RUNS COMMAND-LINE\n");
        return 2;
    }
    for (int run = 0; run < runs; ++run) {
        double milliseconds = TimeOneStart(argv[2]);
        if (milliseconds < 0) {
            fprintf(stderr, "start_watch: no window from %s\n", argv[2]);
            return 1;
        }
        printf("%.1f\n", milliseconds);
        fflush(stdout);
    }
    return 0;
}
