// The one way the program shows a message box.
#pragma once

#include <windows.h>

// MessageBoxA, except in quiet mode: then no box appears, its caption and
// its text are written to the standard error handle the program inherited
// (one line each; nothing when it has none), and the result is
// `quietAnswer`, the answer that lets an unattended run go on or end.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style, int quietAnswer);

// In quiet mode, `text` as one line on that standard error; otherwise nothing.
void WriteQuietLine(const char* text);
