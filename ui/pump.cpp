#include "ui/pump.h"

#include <windows.h>

#include "resources/resource_store.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"
#include "ui/status_text.h"

enum { POLL_INTERVAL = 10 };  // milliseconds; GetTickCount moves in steps of 10 to 16

static DWORD lastLook;
static bool queueBusy = true;

void StartPolling() {
    queueBusy = true;
}

bool QueueIsBusy() {
    return queueBusy;
}

// Keyboard and mouse input counts as a wish to abort only when it is aimed at
// the dialog or one of its controls.
static bool IsAimedAtDialog(HWND target) {
    return mainWindow != nullptr && (target == mainWindow || GetParent(target) == mainWindow);
}

// A pointer that moves over the dialog keeps the wait cursor and is not
// dispatched; it asks for no quicker looks.
static bool IsPointerMove(UINT message) {
    return message == WM_SETCURSOR || message == WM_NCMOUSEMOVE || message == WM_MOUSEMOVE;
}

static bool AskAbort() {
    int answer = ShowMessageBox(mainWindow, GetString(STRING_ABORT_QUESTION), programTitle,
                                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO);
    return answer == IDYES;
}

// Returns at the first question, whatever its answer: what is still queued
// waits for the next call. Input aimed elsewhere is removed and not dispatched.
bool AbortQuestion() {
    DWORD now = GetTickCount();
    if (!queueBusy && now - lastLook < POLL_INTERVAL) {
        return false;
    }
    lastLook = now;
    ShowHeldStatusText();
    queueBusy = false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (IsPointerMove(message.message)) {
            SetCursor(waitCursor);
            continue;
        }
        queueBusy = true;
        switch (message.message) {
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
