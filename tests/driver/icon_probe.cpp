// The icon probe: a DLL that the driver hooks into the thread of a message box
// of another process, so that the box's icon is classified where its handle
// means something. It answers through a window property of the box.
#include <windows.h>

#include "tests/driver/box_icon.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK IconProbeHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (sent->message == RegisterWindowMessageA(driver::kIconProbeMessage)) {
            INT_PTR answer = static_cast<INT_PTR>(driver::ClassifyOwnBoxIcon(sent->hwnd)) + 1;
            SetPropA(sent->hwnd, driver::kIconProbeProperty, reinterpret_cast<HANDLE>(answer));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
