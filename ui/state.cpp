/*
 * Defines the user-interface globals declared in ui/state.h; each starts zeroed.
 */
#include "ui/state.h"

HWND mainWindow;
int meterShown;
// Zero means no meter timer is pending; PutMeterAway kills it only when nonzero.
UINT_PTR meterTimer;
int dialogAbortCode;
