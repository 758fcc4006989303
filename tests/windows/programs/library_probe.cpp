// Loads the DLL named on its command line the way a careless program would,
// by its bare name: the system's search order decides which file it gets.
// The exit code is 0 when a DLL was loaded.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    return LoadLibraryA(commandLine) != nullptr ? 0 : 1;
}
