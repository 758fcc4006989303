// Start-up: from the entry routine to the exit.
#pragma once

#include <windows.h>

// Runs the whole program on the command-line tail (writable, NUL-terminated).
// The result is the exit code (ExitCode).
int StartUp(HINSTANCE instance, char* tail);

// Sets cjkFlag and creates cjkFont under code pages 874, 932, 936, 949, 950.
void CreateCjkFont();
