// A CBT hook that refuses to create any dialog window (class #32770) on the
// thread it is set on: the main dialog of a program then cannot be made, as
// on a desktop that is out of heap or refuses windows.
#include <windows.h>

namespace {

// The atom of the system's dialog class.
const ATOM kDialogClass = 0x8002;

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK RefuseDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        LPCSTR name = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs->lpszClass;
        bool dialog = IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<ULONG_PTR>(name)) == kDialogClass
                                           : lstrcmpA(name, "#32770") == 0;
        if (dialog) {
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
