// A package that installs: after a run that wrote every entry, the program
// named in the run-after record starts from the unzip-to folder, the package
// waits for it and every process it starts, and ends with its exit code.
// With RUN_TEMP_FOLDER the package unzips into a private temporary folder
// and deletes what it wrote there afterwards.
#pragma once

#include <windows.h>

// With SFX_RUN_AFTER: judges and keeps the record that start-up read
// (startup/state.h); a record the builder never writes is a damaged package.
void ReadRunAfterRecord();

// True when the package runs a program after the unzip.
bool RunsProgramAfter();

// With a program to run: cuts the package's command line `tail` at a word
// "--" and keeps what follows it (read again from the UTF-16 line, so that
// any name survives) to append to the program's command line as written;
// opens the log that "-log FILE" names and takes the switch out of `tail`.
void TakeInstallSwitches(char* tail);
// True when it unzips into a temporary folder; the folder is then its own,
// and neither the package nor the command line names it.
bool UnzipsToTemporaryFolder();

// Before a run: a temporary folder is made (shown in the dialog's folder
// field) and the run lists what it writes. False when no folder could be
// made; the user has been told.
bool PrepareInstallRun(HWND dialog);

// After a run that returned `result`, when RunsProgramAfter(): starts the
// program after a complete run, waits for it with the dialog painted and its
// buttons disabled, cleans the temporary folder, sets the exit code and ends
// the dialog.
void FinishInstallRun(HWND dialog, int result);
