// TEMPORARY: stands in for the main dialog and the meter until ui/main_dialog.cpp
// and ui/meter.cpp exist. Whoever adds those deletes this file and its line in
// ui/CMakeLists.txt.
#include <windows.h>

#include "ui/main_dialog.h"
#include "ui/meter.h"

INT_PTR CALLBACK MainDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && wParam == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

void RegisterMeterClass(HINSTANCE instance) {
    WNDCLASSA meterClass = {};
    meterClass.lpfnWndProc = DefWindowProcA;
    meterClass.hInstance = instance;
    meterClass.lpszClassName = "Meter";
    RegisterClassA(&meterClass);
}
