#include "extract/progress.h"

#include <windows.h>

#include "extract/state.h"
#include "startup/header.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/state.h"

void SetMeterToProgress() {
    uint32_t percentage = 100;  // an empty package is done from the start
    if (sfxHeader.totalSize != 0) {
        percentage = static_cast<uint32_t>(static_cast<uint64_t>(extractState.bytesDone) * 100 /
                                           sfxHeader.totalSize);
    }
    SendDlgItemMessageA(mainWindow, ITEM_METER, METER_SETPOS, percentage, 0);
}

void RepaintMeter() {
    InvalidateRect(GetDlgItem(mainWindow, ITEM_METER), nullptr, FALSE);
    UpdateWindow(mainWindow);
}
