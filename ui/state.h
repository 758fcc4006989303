// Process-wide values of the user interface.
#pragma once

#include <windows.h>

extern HWND mainWindow;  // the main dialog; owner of every message box once it exists
extern int meterShown;   // the meter has replaced the status line in this run
extern UINT_PTR meterTimer;

// The code of a fatal error that arose inside a dialog procedure outside a
// run: the procedure ends the dialog, and start-up ends the program after
// the dialog has returned, so no unwind ever crosses a frame of the system.
extern int dialogAbortCode;
