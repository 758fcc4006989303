/*
 * Computes the frame's top-left corner so that equal margins lie on each side of the primary
 * screen.
 */
#include "ui/centre_window.h"

void CentreWindow(HWND window) {
    RECT frame;
    GetWindowRect(window, &frame);
    // left minus right is minus the frame's width: a 200-pixel frame on an 800-pixel screen gives
    // x = 300.
    int x = (GetSystemMetrics(SM_CXSCREEN) + frame.left - frame.right) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) + frame.top - frame.bottom) / 2;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
}
