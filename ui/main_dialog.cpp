// The main dialog's procedure: fonts, the meter timer and the command
// dispatch. Every message box of the dialog is captioned with the program
// title, whatever the window's own title.
#include "ui/main_dialog.h"

#include "extract/state.h"
#include "handoff/full_archiver.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/header.h"
#include "startup/state.h"
#include "ui/browse.h"
#include "ui/help.h"
#include "ui/main_dialog_init.h"
#include "ui/message_box.h"
#include "ui/state.h"
#include "ui/unzip_command.h"

// The prompt and the status line show entry and package names, which may be
// in a CJK code page; the template's other texts are ASCII.
static void GiveCjkFont(HWND dialog) {
    if (cjkFont == nullptr) {
        return;
    }
    const int items[] = {ITEM_PROMPT, ITEM_STATUS};
    for (int id : items) {
        HWND item = GetDlgItem(dialog, id);
        if (item != nullptr) {
            SendMessageA(item, WM_SETFONT, reinterpret_cast<WPARAM>(cjkFont), TRUE);
        }
    }
}

// Half a second into a run that is less than a third done, the meter takes
// the status line's place. It acts once per run, and not while a message box
// of the dialog is open.
static void MeterTimer(HWND dialog) {
    if (GetLastActivePopup(dialog) != dialog) {
        return;
    }
    if (meterTimer != 0) {
        KillTimer(dialog, METER_TIMER_ID);
        meterTimer = 0;
    }
    HWND meter = GetDlgItem(dialog, ITEM_METER);
    if (meter == nullptr || extractState.extracting == 0 ||
        extractState.bytesDone >= sfxHeader.totalSize / 3) {
        return;
    }
    ShowWindow(GetDlgItem(dialog, ITEM_STATUS), SW_HIDE);
    meterShown = 1;
    ShowWindow(meter, SW_SHOW);
    InvalidateRect(meter, nullptr, FALSE);
}

// FALSE for an id the dialog does not handle.
static INT_PTR RunCommand(HWND dialog, WPARAM id) {
    switch (id) {
    case ITEM_UNZIP:
        UnzipCommand(dialog);
        return TRUE;
    case ITEM_CLOSE:
        EndDialog(dialog, 1);
        return TRUE;
    case ITEM_HELP:
        HelpCommand();
        return TRUE;
    case ITEM_ABOUT:
        ShowMessageBox(dialog, GetString(STRING_ABOUT), programTitle, MB_OK, IDOK);
        return TRUE;
    case ITEM_RUN_ARCHIVER:
        if (RunFullArchiver()) {
            EndDialog(dialog, 1);
        }
        return TRUE;
    case ITEM_BROWSE:
        BrowseCommand(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

// An abort that reaches a command outside a run (the password prompt's fatal
// error) must not unwind through the system's frames above this procedure:
// the dialog ends here, and start-up ends the program once it has returned.
static INT_PTR GuardedCommand(HWND dialog, WPARAM id) {
    AbortPoint point;
    int code;
    SetAbortPoint(point, code);
    if (code != ABORT_NONE) {
        LeaveAbortPoint(&point);
        dialogAbortCode = code;
        EndDialog(dialog, 1);
        return TRUE;
    }
    INT_PTR handled = RunCommand(dialog, id);
    LeaveAbortPoint(&point);
    return handled;
}

INT_PTR CALLBACK MainDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        return InitMainDialog(dialog);
    case WM_SETFONT:
        GiveCjkFont(dialog);
        return FALSE;
    case WM_COMMAND:
        // Only a click, Enter or Escape: the whole wParam is the id.
        return GuardedCommand(dialog, wParam);
    case WM_WINDOWPOSCHANGING:
        // Every show of the dialog passes here (its template's WS_VISIBLE,
        // the dialog manager's show at the first empty queue): a quiet
        // dialog is never shown, and the run still happens inside it.
        if (quietSetting) {
            reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
        }
        return FALSE;
    case WM_TIMER:
        if (wParam != METER_TIMER_ID) {
            return FALSE;
        }
        MeterTimer(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}
