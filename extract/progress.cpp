#include "extract/progress.h"

#include <windows.h>

#include "extract/state.h"
#include "startup/header.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/state.h"

// done * 100 / total, rounded down and kept to 32 bits, without a 64-bit
// division: that would link the compiler's division routines into the stub.
static uint32_t Percentage(uint32_t done, uint32_t total) {
    uint64_t rest = static_cast<uint64_t>(done % total) * 100;
    uint32_t fraction = 0;  // below 100, so seven bits
    for (int bit = 6; bit >= 0; --bit) {
        uint64_t part = static_cast<uint64_t>(total) << bit;
        if (rest >= part) {
            rest -= part;
            fraction |= 1u << bit;
        }
    }
    return done / total * 100 + fraction;
}

void SetMeterToProgress() {
    uint32_t percentage = 100;  // an empty package is done from the start
    if (sfxHeader.totalSize != 0) {
        percentage = Percentage(extractState.bytesDone, sfxHeader.totalSize);
    }
    SendDlgItemMessageA(mainWindow, ITEM_METER, METER_SETPOS, percentage, 0);
}

void RepaintMeter() {
    // What else of the dialog waits to be painted is painted at the next
    // look at the queue, within a few milliseconds.
    if (SendDlgItemMessageA(mainWindow, ITEM_METER, METER_REFRESH, 0, 0) != 0) {
        UpdateWindow(mainWindow);
    }
}
