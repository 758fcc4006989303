#include "ui/pump.h"

#include <windows.h>

#include "resources/resource_store.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

// Keyboard and mouse input counts as a wish to abort only when it is aimed at
// the dialog or one of its controls.
static bool IsAimedAtDialog(HWND target) {
    return mainWindow != nullptr && (target == mainWindow || GetParent(target) == mainWindow);
}

static bool AskAbort() {
    int answer = ShowMessageBox(mainWindow, GetString(STRING_ABORT_QUESTION), programTitle,
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO);
    return answer == IDYES;
}

// Returns at the first question, whatever its answer: what is still queued
// waits for the next call. Input aimed elsewhere is removed and not dispatched.
bool AbortQuestion() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        switch (message.message) {
            case WM_SETCURSOR:
            case WM_NCMOUSEMOVE:
            case WM_MOUSEMOVE:
                SetCursor(waitCursor);
                break;
            case WM_CHAR:
                if ((HIWORD(message.lParam) & KF_UP) == 0) {
                    break;  // discarded: no character reaches a control during a run
                }
                [[fallthrough]];
            case WM_VKEYTOITEM:
            case WM_NCLBUTTONDOWN:
            case WM_NCLBUTTONDBLCLK:
            case WM_KEYDOWN:
            case WM_LBUTTONDOWN:
            case WM_LBUTTONDBLCLK:
                if (IsAimedAtDialog(message.hwnd)) {
                    return AskAbort();
                }
                break;
            default:
                TranslateMessage(&message);
                DispatchMessageA(&message);
        }
    }
    return false;
}
