// The main dialog's Browse button.
#pragma once

#include <windows.h>

// Browse: the shell's folder browser fills the folder field.
void BrowseCommand(HWND dialog);
