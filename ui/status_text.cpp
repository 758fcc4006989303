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

enum { STATUS_HOLD = 30 };  // milliseconds: a name replaced sooner cannot be read

// What the status line shows: every text set into it goes through
// SetStatusLine.
static char statusLine[STATUS_TEXT_SIZE];
static DWORD statusSetAt;  // when an entry's name was set last
// The name of the entry in progress when it came too soon after the last
// one to be set; "" when none waits.
static char heldStatus[STATUS_TEXT_SIZE];

static bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

void SetStatusLine(HWND dialog, const char* text) {
    heldStatus[0] = '\0';
    lstrcpynA(statusLine, text, sizeof statusLine);
    SetDlgItemTextA(dialog, ITEM_STATUS, text);
}

static void SetEntryStatus(const char* text) {
    SetStatusLine(mainWindow, text);
    statusSetAt = GetTickCount();
    InvalidateRect(GetDlgItem(mainWindow, ITEM_STATUS), nullptr, TRUE);
}

void ShowStatusText() {
    if (meterShown) {
        return;  // the meter paints the same text
    }
    char text[STATUS_TEXT_SIZE];
    StatusText(text, sizeof text);
    // The same base name in another folder: the line shows it already.
    if (SameText(statusLine, text)) {
        heldStatus[0] = '\0';
        return;
    }
    if (GetTickCount() - statusSetAt < STATUS_HOLD) {
        lstrcpynA(heldStatus, text, sizeof heldStatus);
        return;
    }
    SetEntryStatus(text);
}

void ShowHeldStatusText() {
    if (heldStatus[0] != '\0' && GetTickCount() - statusSetAt >= STATUS_HOLD) {
        FlushHeldStatusText();
    }
}

void FlushHeldStatusText() {
    if (heldStatus[0] != '\0') {
        char text[STATUS_TEXT_SIZE];
        lstrcpynA(text, heldStatus, sizeof text);
        SetEntryStatus(text);
    }
}
