// Finding the windows of a process, reading them without ever waiting
// unbounded, and the waits for a dialog or a message box.
#include "tests/driver/ui_driver.h"

#include <cstdio>
#include <sstream>

#include "tests/driver/window_access.h"

namespace driver {

namespace {

// Carries the process id in and the matching handles out through EnumWindows's LPARAM.
struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

// Returning TRUE keeps the enumeration going, so every top-level window is checked.
BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<WindowSearch*>(search);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == wanted->processId) {
        wanted->found.push_back(window);
    }
    return TRUE;
}

// Collects every window EnumChildWindows reports, descendants included, in its order.
BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

// Longer class names are cut to 63 characters; when the call fails, the empty string remains.
std::string ClassOf(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

// A handle to watch whether the process ends while we wait for its windows;
// none for the test's own process, which cannot end while it waits.
class ProcessWatch {
public:
    // OpenProcess can fail, for example for a process that has already ended. ThrowIfEnded then
    // treats the null handle as ended.
    explicit ProcessWatch(DWORD processId) : processId_(processId) {
        if (processId != GetCurrentProcessId()) {
            handle_ = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
        }
    }
    ~ProcessWatch() {
        if (handle_ != nullptr) {
            CloseHandle(handle_);
        }
    }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // Throws when the process has ended, saying what was awaited.
    void ThrowIfEnded(const std::string& awaited) const {
        // The test's own process never counts as gone, whatever the handle.
        bool gone = processId_ != GetCurrentProcessId() &&
                    (handle_ == nullptr || WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0);
        if (!gone) {
            return;
        }
        DWORD code = 0;
        std::string how = "ended";
        // The exit code is added only when a handle exists and the query succeeds.
        if (handle_ != nullptr && GetExitCodeProcess(handle_, &code)) {
            how += " with exit code " + std::to_string(code);
        }
        throw DriverError("process " + std::to_string(processId_) + " " + how + " while the test waited for " +
                          awaited);
    }

private:
    DWORD processId_;
    HANDLE handle_ = nullptr;
};

// Among the matching windows a person would deal with the enabled one: a
// window with a modal box open over it is disabled.
HWND PreferEnabled(const std::vector<HWND>& matches) {
    // Matches come in z-order, so the first enabled one wins. With none enabled the first match is
    // used, and with no matches the result is null.
    for (HWND window : matches) {
        if (IsWindowEnabled(window)) {
            return window;
        }
    }
    return matches.empty() ? nullptr : matches.front();
}

template <typename Match>
HWND WaitForTopLevel(DWORD processId, const std::string& awaited, DWORD timeout, Match match) {
    ProcessWatch watch(processId);
    HWND found = nullptr;
    // Each poll rebuilds the list from scratch, so a window that closed in the meantime drops out.
    bool ready = PollUntil(timeout, [&] {
        std::vector<HWND> matches;
        for (HWND window : TopLevelWindows(processId)) {
            if (IsWindowVisible(window) && match(window)) {
                matches.push_back(window);
            }
        }
        found = PreferEnabled(matches);
        // The end of the process is checked only when nothing matched. A window found in the same
        // poll is still returned even if the process ends just then.
        if (found == nullptr) {
            watch.ThrowIfEnded(awaited);
        }
        return found != nullptr;
    });
    if (!ready) {
        // The window listing is taken at the moment of the timeout, not when the wait began.
        throw DriverError("timed out after " + Seconds(timeout) + " waiting for " + awaited + "\n" +
                          DescribeWindows(processId));
    }
    return found;
}

}  // namespace

std::vector<HWND> TopLevelWindows(DWORD processId) {
    WindowSearch search{processId, {}};
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// "#32770" is the system's dialog class; message boxes use it too.
bool IsDialogClass(HWND window) {
    return ClassOf(window) == "#32770";
}

bool IsMessageBox(HWND window) {
    HWND text = GetDlgItem(window, kMessageBoxTextId);
    // Both must hold: the window is a dialog, and its item with kMessageBoxTextId has the Static
    // class.
    return IsDialogClass(window) && text != nullptr && ClassOf(text) == "Static";
}

LRESULT SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* what) {
    DWORD_PTR result = 0;
    // A zero return means a failure or a timeout of kDefaultTimeout. IsWindow then tells a window
    // that has gone from a thread that did not answer.
    if (SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, kDefaultTimeout, &result) == 0) {
        // The error is read at once, before IsWindow and the string building can change it.
        DWORD error = GetLastError();
        std::string why = IsWindow(window) ? "its program did not answer within " + Seconds(kDefaultTimeout)
                                           : "the window has gone";
        throw DriverError(std::string("cannot ") + what + " of window " + Hex(reinterpret_cast<UINT_PTR>(window)) +
                          ": " + why + " (error " + std::to_string(error) + ")");
    }
    return static_cast<LRESULT>(result);
}

void PostTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A null window is refused before posting, because a null HWND would post to the calling
    // thread's queue.
    if (window == nullptr || !PostMessageA(window, message, wParam, lParam)) {
        bool exists = window != nullptr && IsWindow(window);
        throw DriverError("cannot post message " + Hex(message) + " to window " +
                          Hex(reinterpret_cast<UINT_PTR>(window)) + ": " +
                          (exists ? "the post failed" : "there is no such window"));
    }
}

std::string ReadText(HWND window) {
    LRESULT length = SendBounded(window, WM_GETTEXTLENGTH, 0, 0, "read the text length");
    // The extra character leaves room for the terminating NUL that WM_GETTEXT writes.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    LRESULT copied = SendBounded(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), "read the text");
    // The text is cut to the smaller of the two counts, so a text that changed between the calls
    // stays consistent. With length 5 and copied 3, three characters remain.
    text.resize(copied < length ? static_cast<size_t>(copied) : static_cast<size_t>(length));
    return text;
}

std::string StoredText(HWND window) {
    WCHAR wide[1024] = L"";
    // The system's stored copy is read without sending the window a message. At most 1023 wide
    // characters come back, plus a NUL.
    int length = InternalGetWindowText(window, wide, sizeof wide / sizeof wide[0]);
    char narrow[2048] = "";
    if (length > 0) {
        // At most 2047 bytes are written, so the last byte of the zeroed buffer stays NUL and ends
        // the string.
        WideCharToMultiByte(CP_ACP, 0, wide, length, narrow, sizeof narrow - 1, nullptr, nullptr);
    }
    return narrow;
}

std::string Seconds(DWORD milliseconds) {
    char text[32];
    // For example, 20000 gives "20.0 s" and 1500 gives "1.5 s".
    std::snprintf(text, sizeof text, "%.1f s", milliseconds / 1000.0);
    return text;
}

std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

std::ostream& operator<<(std::ostream& out, BoxIcon icon) {
    switch (icon) {
    case BoxIcon::None: return out << "no icon";
    case BoxIcon::Error: return out << "error icon";
    case BoxIcon::Question: return out << "question icon";
    case BoxIcon::Warning: return out << "warning icon";
    case BoxIcon::Information: return out << "information icon";
    case BoxIcon::Other: return out << "other icon";
    }
    // A value outside the named cases is written as its number.
    return out << "icon " << static_cast<int>(icon);
}

std::ostream& operator<<(std::ostream& out, const BoxButton& button) {
    return out << button.id << " \"" << button.text << "\"";
}

std::string DescribeWindows(DWORD processId) {
    std::ostringstream out;
    std::vector<HWND> windows = TopLevelWindows(processId);
    out << "windows of process " << processId << ":";
    if (windows.empty()) {
        out << " none";
    }
    for (HWND window : windows) {
        bool visible = IsWindowVisible(window);
        out << "\n  " << ClassOf(window) << " \"" << StoredText(window) << "\"" << (visible ? "" : " hidden")
            << (IsWindowEnabled(window) ? "" : " disabled");
        // Children are listed only for visible windows, which keeps the report short.
        if (!visible) {
            continue;
        }
        std::vector<HWND> children;
        EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
        for (HWND child : children) {
            out << "\n    " << ClassOf(child) << " " << GetDlgCtrlID(child) << " \"" << StoredText(child) << "\""
                << (IsWindowVisible(child) ? "" : " hidden") << (IsWindowEnabled(child) ? "" : " disabled");
        }
    }
    return out.str();
}

DialogWindow WaitForDialog(DWORD processId, const std::string& title, DWORD timeout) {
    std::string awaited = title.empty() ? "a dialog" : "the dialog \"" + title + "\"";
    awaited += " of process " + std::to_string(processId);
    return DialogWindow(WaitForTopLevel(processId, awaited, timeout, [&](HWND window) {
        // Message boxes share the dialog class, so they are excluded explicitly. The title
        // comparison uses the stored text, so it never waits on the window's thread.
        return IsDialogClass(window) && !IsMessageBox(window) && (title.empty() || StoredText(window) == title);
    }));
}

MessageBoxWindow WaitForMessageBox(DWORD processId, DWORD timeout) {
    std::string awaited = "a message box of process " + std::to_string(processId);
    // The box is read once, at the moment it is found.
    return ReadMessageBox(WaitForTopLevel(processId, awaited, timeout, IsMessageBox));
}

}  // namespace driver
