// Reading a message box and pressing its buttons.
#include <algorithm>
#include <sstream>

#include "tests/driver/host_bridge.h"
#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"

namespace driver {

namespace {

// EnumChildWindows visits descendants too; only visible Button windows are kept, in the order
// enumerated.
BOOL CALLBACK CollectButton(HWND child, LPARAM list) {
    char className[16] = "";
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Button") == 0 && IsWindowVisible(child)) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    }
    return TRUE;
}

// Removes a hook however the step that needed it ends.
class HookScope {
public:
    // Takes the hook it is given and unhooks it when it goes out of scope, so an exception from
    // SendBounded still removes it.
    explicit HookScope(HHOOK hook) : hook_(hook) {}
    ~HookScope() { UnhookWindowsHookEx(hook_); }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;

private:
    HHOOK hook_;
};

// Icon handles mean nothing outside their process, so the icon probe DLL is
// hooked into the box's thread for one message and classifies it there.
BoxIcon ClassifyForeignBoxIcon(HWND box) {
    // Loaded once per process and never freed; a failed load stays null, so every later call
    // throws as well.
    static const HMODULE probe = LoadLibraryA(WindowsPath(VELLOX_ICON_PROBE).c_str());
    FARPROC entry = probe != nullptr ? GetProcAddress(probe, "IconProbeHook") : nullptr;
    if (entry == nullptr) {
        throw DriverError("cannot load the icon probe " + WindowsPath(VELLOX_ICON_PROBE));
    }
    auto hookProc = reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(entry));
    // Hooks only the box's thread; passing the probe module makes the system load the DLL into the
    // box's process.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, hookProc, probe, GetWindowThreadProcessId(box, nullptr));
    if (hook == nullptr) {
        throw DriverError("cannot hook the icon probe into the thread of message box " +
                          Hex(reinterpret_cast<UINT_PTR>(box)) + " (error " + std::to_string(GetLastError()) + ")");
    }
    {
        HookScope scope(hook);
        // Sent, not posted, so the hook has run and set the property before the scope unhooks.
        SendBounded(box, RegisterWindowMessageA(kIconProbeMessage), 0, 0, "classify the icon");
    }
    INT_PTR answer = reinterpret_cast<INT_PTR>(GetPropA(box, kIconProbeProperty));
    // The probe stores BoxIcon + 1, so valid answers run from 1 to 6: Warning (3) arrives as 4; 0
    // means the property was never set.
    if (answer < 1 || answer > static_cast<INT_PTR>(BoxIcon::Other) + 1) {
        throw DriverError("the icon probe gave no answer for message box " + Hex(reinterpret_cast<UINT_PTR>(box)));
    }
    return static_cast<BoxIcon>(answer - 1);
}

BoxIcon ReadBoxIcon(HWND box) {
    DWORD processId = 0;
    GetWindowThreadProcessId(box, &processId);
    if (processId == GetCurrentProcessId()) {
        return ClassifyOwnBoxIcon(box);
    }
    // A missing, hidden or empty icon control gives None here without hooking anything into the
    // other process.
    HWND control = FindBoxIconControl(box);
    if (control == nullptr || !IsWindowVisible(control) ||
        SendBounded(control, STM_GETICON, 0, 0, "read the icon") == 0) {
        return BoxIcon::None;
    }
    return ClassifyForeignBoxIcon(box);
}

std::string Describe(const MessageBoxWindow& box) {
    std::ostringstream out;
    out << "the message box \"" << box.caption << "\" saying \"" << box.text << "\" with the buttons";
    for (const BoxButton& button : box.buttons) {
        out << " " << button;
    }
    return out.str();
}

}  // namespace

MessageBoxWindow ReadMessageBox(HWND box) {
    MessageBoxWindow read;
    read.handle = box;
    read.owner = GetWindow(box, GW_OWNER);
    read.caption = ReadText(box);
    // The text control's id is what tells a message box from other windows; without it nothing
    // else is read.
    HWND text = GetDlgItem(box, kMessageBoxTextId);
    if (text == nullptr) {
        throw DriverError("window " + Hex(reinterpret_cast<UINT_PTR>(box)) + " is not a message box");
    }
    read.text = ReadText(text);
    std::vector<HWND> buttons;
    EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&buttons));
    for (HWND button : buttons) {
        int id = GetDlgCtrlID(button);
        read.buttons.push_back({id, ReadText(button)});
        // Each button with the default-push style overwrites defaultButton, so the last one found
        // wins.
        if ((GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            read.defaultButton = id;
        }
    }
    read.icon = ReadBoxIcon(box);
    return read;
}

std::vector<int> MessageBoxWindow::ButtonIds() const {
    std::vector<int> ids;
    for (const BoxButton& button : buttons) {
        ids.push_back(button.id);
    }
    return ids;
}

void MessageBoxWindow::Press(int buttonId, DWORD timeout) const {
    std::vector<int> ids = ButtonIds();
    HWND button = GetDlgItem(handle, buttonId);
    // Needs the id both in the buttons read earlier and present in the live box.
    if (std::find(ids.begin(), ids.end(), buttonId) == ids.end() || button == nullptr) {
        throw DriverError("cannot press button " + std::to_string(buttonId) + " of " + Describe(*this) +
                          ": it has no such button");
    }
    PostTo(button, BM_CLICK, 0, 0);
    // The box counts as pressed only once its window is destroyed; its process id is read while it
    // is still open, for the window listing.
    if (!PollUntil(timeout, [&] { return !IsWindow(handle); })) {
        DWORD processId = 0;
        GetWindowThreadProcessId(handle, &processId);
        throw DriverError("after button " + std::to_string(buttonId) + " was pressed, " + Describe(*this) +
                          " was still open " + Seconds(timeout) + " later\n" + DescribeWindows(processId));
    }
}

}  // namespace driver
