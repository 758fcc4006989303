// Start-up: from the entry routine to the exit.
#pragma once

#include <windows.h>

// Runs the whole program on the command-line tail (writable, NUL-terminated).
// The result is the exit code (ExitCode).
int StartUp(HINSTANCE instance, char* tail);

// Sets cjkFlag and creates cjkFont under code pages 874, 932, 936, 949, 950.
void CreateCjkFont();

// Replaces the last component of `path` with its long name, when it exists.
void UseLongFileName(char* path);

// Frees the decoding buffers and closes the archive and output files.
void ReleaseBuffers();
