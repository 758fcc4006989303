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

// What the status line shows: every text set into it goes through
// SetStatusLine.
static char statusLine[STATUS_TEXT_SIZE];

static bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

void SetStatusLine(HWND dialog, const char* text) {
    lstrcpynA(statusLine, text, sizeof statusLine);
    SetDlgItemTextA(dialog, ITEM_STATUS, text);
}

void ShowStatusText() {
    if (meterShown) {
        return;  // the meter paints the same text
    }
    char text[STATUS_TEXT_SIZE];
    StatusText(text, sizeof text);
    // The same base name in another folder: the line shows it already.
    if (SameText(statusLine, text)) {
        return;
    }
    SetStatusLine(mainWindow, text);
    InvalidateRect(GetDlgItem(mainWindow, ITEM_STATUS), nullptr, TRUE);
}
