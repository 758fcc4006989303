// The entry being unzipped, named in the status line or on the meter.
#pragma once

#include <windows.h>

// "Unzipping " and the base name of the entry in progress, cut to `size`.
void StatusText(char* buffer, int size);

// Names the entry being unzipped in the status line (unless the meter shows).
// A name that comes within STATUS_HOLD milliseconds of the last one set is
// held instead: entries that follow faster than anyone can read are not
// painted one by one.
void ShowStatusText();

// Sets the held name, if any, once the last one has stood long enough to be
// read; the pump calls it at every look.
void ShowHeldStatusText();

// Sets the held name, if any, at once: before a message box, which may
// concern that entry, and at the end of a run.
void FlushHeldStatusText();

// Sets the status line of `dialog` to `text`, and remembers it so that an
// entry of the same base name does not set it again; a held name is dropped.
void SetStatusLine(HWND dialog, const char* text);
