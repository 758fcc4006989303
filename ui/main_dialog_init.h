// The main dialog's start.
#pragma once

#include <windows.h>

// WM_INITDIALOG: centres the dialog, fills its texts and the folder field,
// and posts Unzip when unattended. TRUE: the focus goes to the folder field.
INT_PTR InitMainDialog(HWND dialog);
