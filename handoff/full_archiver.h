// The hand-off of the package to the full Vellox archiver.
#pragma once

// Starts the archiver registered under HKEY_CLASSES_ROOT
// "vellox\shell\open\command" on the package. True when the dialog is to end
// (the program was started). Archiver not registered, Shift held down, or a
// command line that does not fit: string 27, false. A start that fails
// (WinExec's result 31 or less): string 14 with the code and the command
// line, false.
bool RunFullArchiver();

// Starts `commandLine`, with one space and `arguments` appended when they are
// not empty, shown normally. WinExec's result, unchanged; 0 without a start
// when the joined line would not fit its buffer.
int StartCommand(const char* commandLine, const char* arguments);
