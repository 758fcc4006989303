// The one way the program shows a message box.
#pragma once

#include <windows.h>

// MessageBoxA, except in quiet mode: then no box appears, its caption and
// its text are written to the standard error handle the program inherited
// (one line each; nothing when it has none), and the result is
// `quietAnswer`, the answer that lets an unattended run go on or end.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style, int quietAnswer);

// In quiet mode, `text` as one line on that standard error; otherwise nothing.
// Also in the log, when there is one.
void WriteQuietLine(const char* text);

// A package that installs reports in full (set at start-up): standard
// error gets UTF-16 through the console when it is one and UTF-8 otherwise,
// and each question the answer taken.
extern int installReport;
// The file -log names, opened for appending; null when none. Every box and
// quiet line goes there too, in UTF-8, with the answer taken.
extern HANDLE installLog;

// `text` as one line in the log; nothing without one.
void WriteLogLine(const char* text);
