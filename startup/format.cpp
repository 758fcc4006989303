#include "startup/format.h"

#include <stdarg.h>
#include <windows.h>

// wvsprintfA writes at most 1024 characters and the terminator.
enum { FORMAT_LIMIT = 1025 };

void FormatText(char* buffer, int size, const char* format, ...) {
    char formatted[FORMAT_LIMIT];
    va_list arguments;
    va_start(arguments, format);
    wvsprintfA(formatted, format, arguments);
    va_end(arguments);
    lstrcpynA(buffer, formatted, size);
}
