// Placement of the program's dialogs.
#pragma once

#include <windows.h>

// Moves `window` to the middle of the screen; its size and activation stay.
void CentreWindow(HWND window);
