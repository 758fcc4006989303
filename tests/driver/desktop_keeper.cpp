// Keeps a prefix's desktop open for as long as its server runs. Wine closes
// the desktop a moment after the last program on it ends; the next program
// that needs one then starts Wine's desktop process, which inherits that
// program's standard error (a test's pipe to CTest) and holds it until the
// desktop closes again, so CTest counted one test as running until its whole
// block of tests had ended. scripts/wine-bench starts this with no standard
// handles of a test.
#include <windows.h>

namespace {
const char kHeld[] = "VelloxDesktopKeeper";  // named objects live in the prefix's server
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    // "probe": exit code 0 when a keeper holds this prefix's desktop.
    if (lstrcmpA(command_line, "probe") == 0) return OpenMutexA(SYNCHRONIZE, FALSE, kHeld) ? 0 : 1;

    // The first window call connects this program to the desktop, starting
    // the desktop process if none runs; it stays a user of it while it waits.
    GetDesktopWindow();
    CreateMutexA(nullptr, FALSE, kHeld);
    if (GetLastError() == ERROR_ALREADY_EXISTS) return 0;
    Sleep(INFINITE);
    return 0;
}
