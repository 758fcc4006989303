// Keyboard and mouse input posted to a window's queue, with the lParam bits
// the system would give it: repeat count 1, the key's scan code, and for a
// release the previous-state and transition bits.
#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"

namespace driver {

namespace {

constexpr LPARAM kPreviousStateBit = static_cast<LPARAM>(DWORD{1} << 30);
constexpr LPARAM kTransitionBit = static_cast<LPARAM>(DWORD{1} << 31);

LPARAM KeyData(UINT virtualKey) {
    return 1 | static_cast<LPARAM>(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC) & 0xFF) << 16;
}

}  // namespace

void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PostTo(window, message, wParam, lParam);
}

void PostKeyDown(HWND window, UINT virtualKey) {
    PostInput(window, WM_KEYDOWN, virtualKey, KeyData(virtualKey));
}

void PostKeyUp(HWND window, UINT virtualKey) {
    PostInput(window, WM_KEYUP, virtualKey, KeyData(virtualKey) | kPreviousStateBit | kTransitionBit);
}

void PostChar(HWND window, char character, bool releaseBit) {
    UINT virtualKey = LOBYTE(VkKeyScanA(character));
    LPARAM data = KeyData(virtualKey) | (releaseBit ? kTransitionBit : 0);
    PostInput(window, WM_CHAR, static_cast<unsigned char>(character), data);
}

void PostLeftClick(HWND window, int x, int y) {
    PostInput(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostInput(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

void PostRightClick(HWND window, int x, int y) {
    PostInput(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    PostInput(window, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
}

void PostMouseMove(HWND window, int x, int y) {
    PostInput(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

}  // namespace driver
