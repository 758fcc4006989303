// Progress on the meter: the share of the package's total size written so far.
#pragma once

// Sends the meter the current percentage (METER_SETPOS), not limited to 100.
void SetMeterToProgress();

// Invalidates the meter without erasing it and repaints the dialog at once,
// unless the meter shows the current position and status already.
void RepaintMeter();
