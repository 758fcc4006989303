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

static bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

void ShowStatusText() {
    if (meterShown) {
        return;  // the meter paints the same text
    }
    char text[STATUS_TEXT_SIZE];
    StatusText(text, sizeof text);
    // The same base name in another folder: setting it again would only
    // repaint the line.
    char shown[STATUS_TEXT_SIZE];
    if (GetDlgItemTextA(mainWindow, ITEM_STATUS, shown, sizeof shown) > 0 && SameText(shown, text)) {
        return;
    }
    SetDlgItemTextA(mainWindow, ITEM_STATUS, text);
    InvalidateRect(GetDlgItem(mainWindow, ITEM_STATUS), nullptr, TRUE);
}
