// A dialog and its items, addressed by control id.
#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"

namespace driver {

namespace {

// Names an item for error messages by its id and the dialog's caption.
std::string ItemName(HWND dialog, int id) {
    return "item " + std::to_string(id) + " of the dialog \"" + StoredText(dialog) + "\"";
}

// The process that owns the window, for the window listing in errors; stays 0 when the call cannot
// fill it.
DWORD ProcessOf(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

}  // namespace

bool DialogWindow::IsOpen() const {
    return IsWindow(handle_) != FALSE;
}

std::string DialogWindow::Title() const {
    return ReadText(handle_);
}

bool DialogWindow::HasItem(int id) const {
    return GetDlgItem(handle_, id) != nullptr;
}

// Throws instead of returning null, so each accessor below that goes through Item reports a
// missing id together with the process's windows; HasItem is the check that does not throw.
HWND DialogWindow::Item(int id) const {
    HWND item = GetDlgItem(handle_, id);
    if (item == nullptr) {
        throw DriverError("there is no " + ItemName(handle_, id) + "\n" + DescribeWindows(ProcessOf(handle_)));
    }
    return item;
}

std::string DialogWindow::ItemText(int id) const {
    return ReadText(Item(id));
}

void DialogWindow::SetItemText(int id, const std::string& text) const {
    SendBounded(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), "set the text");
}

bool DialogWindow::IsChecked(int id) const {
    return SendBounded(Item(id), BM_GETCHECK, 0, 0, "read the check state") == BST_CHECKED;
}

void DialogWindow::SetChecked(int id, bool checked) const {
    SendBounded(Item(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0, "set the check state");
}

bool DialogWindow::IsItemEnabled(int id) const {
    return IsWindowEnabled(Item(id)) != FALSE;
}

bool DialogWindow::IsItemVisible(int id) const {
    return IsWindowVisible(Item(id)) != FALSE;
}

void DialogWindow::Click(int id) const {
    HWND item = Item(id);
    // A hidden item is reported as hidden even when it is also disabled; BM_CLICK is posted, so
    // Click returns before the item acts on it.
    if (!IsWindowVisible(item) || !IsWindowEnabled(item)) {
        throw DriverError("cannot click " + ItemName(handle_, id) + ": it is " +
                          (IsWindowVisible(item) ? "disabled" : "hidden"));
    }
    PostTo(item, BM_CLICK, 0, 0);
}

void DialogWindow::PostCommand(int id) const {
    // Sent straight to the dialog whether or not the item exists (lParam is then null); the high
    // word of wParam, the notification code, is 0, which is BN_CLICKED.
    PostTo(handle_, WM_COMMAND, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(GetDlgItem(handle_, id)));
}

bool DialogWindow::WaitForItemText(int id, const std::string& text, DWORD timeout) const {
    // The handle is taken once and throws if absent now; IsWindow keeps the poll from reading an
    // item destroyed meanwhile, which then counts as not matching.
    HWND item = Item(id);
    return PollUntil(timeout, [&] { return IsWindow(item) && ReadText(item) == text; });
}

void DialogWindow::WaitUntilClosed(DWORD timeout) const {
    if (!PollUntil(timeout, [&] { return !IsOpen(); })) {
        throw DriverError("the dialog \"" + StoredText(handle_) + "\" was still open after " + Seconds(timeout) +
                          "\n" + DescribeWindows(ProcessOf(handle_)));
    }
}

}  // namespace driver
