// The progress meter control: window class "Meter", control 201 of the main dialog.
#pragma once

#include <windows.h>

enum MeterMessage {
    METER_SETRANGE = WM_USER + 0,
    METER_GETRANGE = WM_USER + 1,
    METER_SETPOS = WM_USER + 2,
    METER_GETPOS = WM_USER + 3,
    // Invalidates the meter unless its last whole paint showed its range,
    // its position and the status text as they are now; answers TRUE when
    // it did.
    METER_REFRESH = WM_USER + 4,
};

enum { METER_TEXT_SIZE = 100 };

// Registers the "Meter" class for `instance`; the result is not examined.
void RegisterMeterClass(HINSTANCE instance);
