// The main dialog's handlers, one file each; the procedure in main_dialog.cpp
// dispatches to them.
#pragma once

#include <windows.h>

// WM_INITDIALOG: centres the dialog, fills its texts and the folder field,
// and posts Unzip when unattended. TRUE: the focus goes to the folder field.
INT_PTR InitMainDialog(HWND dialog);

// Unzip: checks the folder, asks for the password, runs the extraction and
// reports its end. An unwound run ends the dialog.
void UnzipCommand(HWND dialog);

// Browse: the shell's folder browser fills the folder field.
void BrowseCommand(HWND dialog);

// Help: string 38 with the package's base name.
void HelpCommand();
