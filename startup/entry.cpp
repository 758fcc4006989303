// The program's entry routine: no C runtime start-up code runs before it.
#include <windows.h>

#include "startup/command_tail.h"
#include "startup/startup.h"

extern "C" void WINAPI VelloxEntry() {
    char* tail = FindCommandTail(GetCommandLineA());
    ExitProcess(StartUp(GetModuleHandleA(nullptr), tail));
}
