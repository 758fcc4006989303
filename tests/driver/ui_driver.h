// The UI driver: Windows tests start real programs and use their windows the
// way a person would (see the dialog, read its texts, press its buttons,
// answer its message boxes), from another process or, for engine routines
// called on the test's own thread, from a second thread of the test.
//
// Every wait is bounded. A step that cannot be done (the awaited window never
// came, a control is missing or cannot be used, the program stopped
// answering) throws DriverError, which ends the test with a description of
// what was awaited and of the windows the process had at that moment.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/driver/box_icon.h"

namespace driver {

// Milliseconds any wait lasts unless the caller says otherwise.
constexpr DWORD kDefaultTimeout = 20000;

class DriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Calls `ready` every few milliseconds until it returns true (then true) or
// the time is up (then false): for waits the driver has no word for.
template <typename Ready>
bool PollUntil(DWORD timeout, Ready ready) {
    ULONGLONG deadline = GetTickCount64() + timeout;
    for (;;) {
        if (ready()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(10);
    }
}

std::ostream& operator<<(std::ostream& out, BoxIcon icon);

struct BoxButton {
    int id;
    std::string text;

    bool operator==(const BoxButton& other) const { return id == other.id && text == other.text; }
};

std::ostream& operator<<(std::ostream& out, const BoxButton& button);

// A message box as it was when it was found: the facts a person sees, kept
// after the box has gone.
struct MessageBoxWindow {
    HWND handle = nullptr;
    HWND owner = nullptr;
    std::string caption;
    std::string text;
    std::vector<BoxButton> buttons;
    int defaultButton = 0;
    BoxIcon icon = BoxIcon::None;

    std::vector<int> ButtonIds() const;

    // Presses the button with this id (IDYES, IDNO, ...) and waits until the
    // box has closed. Throws when the box has no such button.
    void Press(int buttonId, DWORD timeout = kDefaultTimeout) const;
};

// A dialog window; its items are addressed by control id.
class DialogWindow {
public:
    explicit DialogWindow(HWND handle) : handle_(handle) {}

    HWND Handle() const { return handle_; }
    bool IsOpen() const;
    std::string Title() const;

    bool HasItem(int id) const;
    HWND Item(int id) const;  // throws when the dialog has no such item
    std::string ItemText(int id) const;
    void SetItemText(int id, const std::string& text) const;
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked) const;
    bool IsItemEnabled(int id) const;
    bool IsItemVisible(int id) const;

    // A person's click on a button: refused (thrown) when the item is hidden
    // or disabled. Returns at once; what the click starts runs on.
    void Click(int id) const;
    // WM_COMMAND with the id alone, as the dialog manager sends for a click,
    // Enter or Escape; no check of the item's state.
    void PostCommand(int id) const;

    // Waits until the item shows `text`; false when it did not in time.
    bool WaitForItemText(int id, const std::string& text, DWORD timeout = kDefaultTimeout) const;
    void WaitUntilClosed(DWORD timeout = kDefaultTimeout) const;

private:
    HWND handle_;
};

// Input as it reaches the message queue of `window` (a dialog or one of its
// items); posted, so they return at once. Coordinates are client coordinates.
void PostKeyDown(HWND window, UINT virtualKey);
void PostKeyUp(HWND window, UINT virtualKey);
// The character message of a key. `releaseBit` sets bit 31 of lParam, the
// key's transition state, which a real WM_CHAR carries clear.
void PostChar(HWND window, char character, bool releaseBit = false);
void PostLeftClick(HWND window, int x = 1, int y = 1);   // button down, then up
void PostRightClick(HWND window, int x = 1, int y = 1);  // button down, then up
void PostMouseMove(HWND window, int x = 1, int y = 1);
void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Waits by process id, so that tests running at once never see each other's
// windows; GetCurrentProcessId() drives the test's own windows.
// A dialog: a visible top-level #32770 window that is not a message box, with
// exactly this title unless the title is empty.
DialogWindow WaitForDialog(DWORD processId, const std::string& title = "", DWORD timeout = kDefaultTimeout);
MessageBoxWindow WaitForMessageBox(DWORD processId, DWORD timeout = kDefaultTimeout);
// Reads a message box found by other means.
MessageBoxWindow ReadMessageBox(HWND box);
// The top-level windows of the process with their items, for failure reports.
std::string DescribeWindows(DWORD processId);

struct EnvironmentSetting {
    std::string name;
    std::optional<std::string> value;  // none: the variable is removed
};

struct StartOptions {
    StartOptions(std::string arguments = "", std::string folder = "", std::vector<EnvironmentSetting> environment = {})
        : arguments(std::move(arguments)), folder(std::move(folder)), environment(std::move(environment)) {}

    std::string arguments;  // the command line behind the program's name
    std::string folder;     // the current folder; empty: the test's own
    std::vector<EnvironmentSetting> environment;  // changes to the test's environment
    // Standard error is a pipe that the driver reads (Program::StandardError);
    // otherwise the program inherits no handle for it.
    bool captureErrors = false;
    // Called with the main thread's id while the program is held before its
    // first instruction (a hook can be set on that thread then); the program
    // runs once it returns.
    std::function<void(DWORD threadId)> beforeRun;
};

// A started program. When the object goes, a program still running is ended.
class Program {
public:
    Program(const std::string& exePath, const StartOptions& options = {});
    ~Program();
    Program(Program&& other) noexcept;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    Program& operator=(Program&&) = delete;

    DWORD Id() const { return processId_; }
    DialogWindow WaitForDialog(const std::string& title = "", DWORD timeout = kDefaultTimeout) const;
    MessageBoxWindow WaitForMessageBox(DWORD timeout = kDefaultTimeout) const;
    // Waits until the program has ended and returns its exit code.
    DWORD WaitForExit(DWORD timeout = kDefaultTimeout) const;
    bool HasEnded() const;
    std::string DescribeWindows() const;
    // Everything the program wrote to standard error, once the pipe has
    // closed at its end. Only for a program started with captureErrors.
    std::string StandardError(DWORD timeout = kDefaultTimeout) const;

    struct ErrorPipe;

private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    std::string name_;
    std::shared_ptr<ErrorPipe> errors_;  // shared with the thread that reads it
};

// Watches the top-level windows of a process from a thread of its own, about
// once each millisecond, from construction to Finish: for tests that no
// window of a program is ever shown.
class VisibilityWatch {
public:
    explicit VisibilityWatch(DWORD processId);
    ~VisibilityWatch();
    VisibilityWatch(const VisibilityWatch&) = delete;
    VisibilityWatch& operator=(const VisibilityWatch&) = delete;

    // Stops watching. Each window that was visible at some look, once, as
    // its class and title.
    std::vector<std::string> Finish();

private:
    DWORD processId_;
    std::mutex mutex_;
    std::vector<HWND> seenHandles_;
    std::vector<std::string> seen_;
    bool stopping_ = false;
    std::thread watcher_;
};

// Answers the message boxes of a process from a thread of its own, in order,
// with the buttons scripted for them, and records what each box showed. Made
// for engine routines that the test calls on its own thread: their boxes are
// answered while the call waits. A box without a scripted answer fails the
// test with its text and is answered with Cancel, No, OK or its first button,
// so that nothing waits for ever. Failures are reported when Finish runs.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::vector<int> answers = {}, DWORD processId = GetCurrentProcessId());
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    void Answer(int buttonId);  // appends an answer for a later box
    // Stops answering; fails the test for each scripted answer no box took.
    // Returns every box seen, in order.
    std::vector<MessageBoxWindow> Finish();

private:
    void Watch();
    void AnswerBox(HWND box);
    void Trouble(const std::string& text);

    DWORD processId_;
    std::mutex mutex_;
    std::condition_variable stopped_;
    std::deque<int> answers_;
    std::vector<MessageBoxWindow> seen_;
    std::vector<std::string> troubles_;  // reported by Finish, on the test's thread
    bool stopping_ = false;
    bool finished_ = false;
    std::thread watcher_;
};

}  // namespace driver
