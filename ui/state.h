// Process-wide values of the user interface.
#pragma once

#include <windows.h>

extern HWND mainWindow;  // the main dialog; owner of every message box once it exists
extern int meterShown;   // the meter has replaced the status line in this run
extern UINT_PTR meterTimer;
