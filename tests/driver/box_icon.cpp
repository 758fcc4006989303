// Message-box icons: classification inside the box's own process.
#include "tests/driver/box_icon.h"

namespace driver {

static BOOL CALLBACK MatchIconControl(HWND child, LPARAM found) {
    char className[16] = "";
    GetClassNameA(child, className, sizeof className);
    LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(className, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
    }
    return TRUE;
}

HWND FindBoxIconControl(HWND box) {
    HWND found = nullptr;
    EnumChildWindows(box, MatchIconControl, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The system icons are shared resources: LoadIcon returns the very handle
// that the message box of this process was given.
BoxIcon ClassifyOwnBoxIcon(HWND box) {
    HWND control = FindBoxIconControl(box);
    if (control == nullptr || !IsWindowVisible(control)) {
        return BoxIcon::None;
    }
    HICON icon = reinterpret_cast<HICON>(SendMessageA(control, STM_GETICON, 0, 0));
    if (icon == nullptr) {
        return BoxIcon::None;
    }
    static const struct {
        LPCSTR resource;
        BoxIcon kind;
    } kSystemIcons[] = {
        {IDI_HAND, BoxIcon::Error},
        {IDI_QUESTION, BoxIcon::Question},
        {IDI_EXCLAMATION, BoxIcon::Warning},
        {IDI_ASTERISK, BoxIcon::Information},
    };
    for (const auto& system : kSystemIcons) {
        if (icon == LoadIconA(nullptr, system.resource)) {
            return system.kind;
        }
    }
    return BoxIcon::Other;
}

}  // namespace driver
