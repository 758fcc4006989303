// The program's entry routine: no C runtime start-up code runs before it.
#include <windows.h>

#include "startup/startup.h"

// The command-line tail: what follows the program name. A quoted name ends at
// its closing quote, an unquoted one at the first blank; only that one
// character is stepped over, so a tail after a quoted name keeps its blank.
static char* FindCommandTail(char* line) {
    char endMark = (line[0] == '"') ? '"' : ' ';
    char* scan = line;
    if (*scan != '\0') {
        ++scan;
    }
    while (*scan != '\0' && *scan != endMark) {
        ++scan;
    }
    if (*scan == endMark) {
        ++scan;
    }
    return scan;
}

extern "C" void WINAPI VelloxEntry() {
    char* tail = FindCommandTail(GetCommandLineA());
    ExitProcess(StartUp(GetModuleHandleA(nullptr), tail));
}
