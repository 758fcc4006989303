// The entry being unzipped, named in the status line or on the meter.
#pragma once

#include <windows.h>

// "Unzipping " and the base name of the entry in progress, cut to `size`.
void StatusText(char* buffer, int size);

// Names the entry being unzipped in the status line (unless the meter shows).
void ShowStatusText();

// Sets the status line of `dialog` to `text`, and remembers it so that an
// entry of the same base name does not set it again.
void SetStatusLine(HWND dialog, const char* text);
