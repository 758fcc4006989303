#include "ui/status_text.h"

#include <windows.h>

#include "extract/path_ops.h"
#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/format.h"
#include "ui/main_dialog.h"
#include "ui/state.h"

enum { STATUS_TEXT_SIZE = 292 };

void StatusText(char* buffer, int size) {
    FormatText(buffer, size, GetString(STRING_UNZIPPING), BaseName(extractState.outputName));
}

void ShowStatusText() {
    if (meterShown) {
        return;  // the meter paints the same text
    }
    char text[STATUS_TEXT_SIZE];
    StatusText(text, sizeof text);
    SetDlgItemTextA(mainWindow, ITEM_STATUS, text);
    InvalidateRect(GetDlgItem(mainWindow, ITEM_STATUS), nullptr, TRUE);
}
