// The start-up yardstick that looks like the stub: the stub's own main dialog
// (the template its resource generator builds, under the stub's manifest,
// with the meter class the template names) and nothing else: no package, no
// self-check, no unpacking, no command line. It ends when the dialog is
// closed. Start-up beyond this program's is the stub's own work.
#include <windows.h>

#include "resources/main_template.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"

namespace {

// The least a modal dialog needs: the dialog manager shows it (its template
// is WS_VISIBLE) and the close box or Escape ends it. The meter is hidden as
// the stub hides it: painted, it would read texts this program never unpacks.
INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        ShowWindow(GetDlgItem(dialog, ITEM_METER), SW_HIDE);
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Without the class the template names, the dialog cannot be created.
    RegisterMeterClass(instance);
    DialogBoxIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(mainDialogTemplate), nullptr,
                            DialogProcedure, 0);
    return 0;
}
