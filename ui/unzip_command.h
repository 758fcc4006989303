// The main dialog's Unzip button.
#pragma once

#include <windows.h>

// Unzip: checks the folder, asks for the password, runs the extraction and
// reports its end. An unwound run ends the dialog.
void UnzipCommand(HWND dialog);
