// The message pump of a run: input aimed at the dialog asks whether to abort,
// other input is thrown away, everything else is dispatched; the queue is
// served once per block written.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "extract/state.h"
#include "tests/common/engine_fixture.h"
#include "ui/state.h"

namespace engine_test {
namespace {

// The kinds of input the tests post.
bool IsInput(UINT message) {
    switch (message) {
        case WM_SETCURSOR: case WM_NCMOUSEMOVE: case WM_MOUSEMOVE: case WM_VKEYTOITEM:
        case WM_NCLBUTTONDOWN: case WM_NCLBUTTONDBLCLK: case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR:
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
        case WM_MOUSEWHEEL:
            return true;
        default:
            return false;
    }
}

// The input each recording window received through dispatch.
std::map<HWND, std::vector<UINT>> received;

// A user who keeps pressing a key: whenever a message box that the window
// owns has closed (and its own message loop with it), one more key press
// waits in the queue.
bool keepPressing;

// Logs each input message under the window it was dispatched to. WM_ENABLE with a nonzero wParam
// arrives when a message box owned by the window closes and re-enables it, so with keepPressing
// set every closed box leaves one more key press queued.
LRESULT CALLBACK Recorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsInput(message)) {
        received[window].push_back(message);
    }
    if (message == WM_ENABLE && wParam && keepPressing) {
        PostMessageA(window, WM_KEYDOWN, 'A', 0);
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A stand-in for the main dialog with one control, and a window of its own
// beside it.
class Windows {
public:
    // Each test builds a fresh set of windows and clears the shared log and flag only after
    // creating them, so messages sent during creation never count as received input.
    Windows() {
        WNDCLASSA recorderClass = {};
        recorderClass.lpfnWndProc = Recorder;
        recorderClass.hInstance = GetModuleHandleA(nullptr);
        recorderClass.lpszClassName = "EngineAbortRecorder";
        // A later construction finds the class already registered and this call fails, but the
        // class from the first registration still serves Create.
        RegisterClassA(&recorderClass);
        dialog = Create(WS_OVERLAPPEDWINDOW, nullptr, 0);
        // The only child, with control id 1; the other two windows are top-level, so `other`
        // shares no owner or parent with `dialog`.
        control = Create(WS_CHILD | WS_VISIBLE, dialog, 1);
        other = Create(WS_OVERLAPPEDWINDOW, nullptr, 0);
        received.clear();
        keepPressing = false;
    }
    ~Windows() {
        // Cleared first, so no box can post another key press while the windows are torn down.
        keepPressing = false;
        DestroyWindow(other);
        DestroyWindow(dialog);
        MSG message;
        // Drains whatever the windows or the run left queued, so nothing carries over into the
        // next case's queue.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    HWND dialog;
    HWND control;
    HWND other;

private:
    // For a child window the id travels in the HMENU slot; the top-level windows pass 0, which
    // means no menu.
    static HWND Create(DWORD style, HWND parent, int id) {
        return CreateWindowExA(0, "EngineAbortRecorder", "", style, 0, 0, 200, 100, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
};

// Takes what the run left queued, in order.
std::vector<UINT> LeftInQueue() {
    std::vector<UINT> left;
    MSG message;
    // Removes every queued message but keeps only the input kinds, so ordinary window traffic does
    // not fail the checks.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (IsInput(message.message)) left.push_back(message.message);
    }
    return left;
}

ZipEntry Stored(const std::string& name, size_t size) {
    ZipEntry entry;
    entry.name = name;
    // Seeding the pattern with the size gives entries of different sizes different content.
    entry.content = Pattern(size, static_cast<uint32_t>(size));
    return entry;
}

class EngineAbort : public EngineTest {
protected:
    // Opens an archive of `entries`, posts the input, runs with the boxes
    // answered.
    RunResult RunWith(const std::vector<ZipEntry>& entries, const Windows& windows,
                      const std::vector<std::pair<HWND, MSG>>& input, std::vector<int> answers) {
        WriteArchive(Archive(entries));
        EXPECT_EQ(OpenPackage(archivePath_), 0);
        // Set after OpenPackage, because OpenPackage calls ResetEngine, which clears mainWindow.
        mainWindow = windows.dialog;
        for (const auto& [window, message] : input) {
            // Posted before the run starts, so the input is already waiting when the engine first
            // serves the queue.
            driver::PostInput(window, message.message, message.wParam, message.lParam);
        }
        RunResult result;
        // Created before the run so it can answer each box in order; Finish returns every box it
        // saw.
        driver::BoxAnswerer answerer(std::move(answers));
        result.code = RunEngine(out_, 1);
        result.boxes = answerer.Finish();
        return result;
    }
};

MSG Input(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    MSG m = {};
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    return m;
}

enum Target { DIALOG, CONTROL, OTHER };

TEST_F(EngineAbort, InputDuringARun) {
    struct InputCase {
        const char* label;
        Target target;
        MSG input;
        bool asks;
        bool dispatched;
    };
    // Repeat count 1 with bits 30 and 31 set, the previous-state and transition bits of a key
    // message.
    const LPARAM released = static_cast<LPARAM>(0xC0000001u);
    const std::vector<InputCase> cases = {
        {"a key down on the dialog", DIALOG, Input(WM_KEYDOWN, VK_SPACE), true, false},
        {"a left click on a control", CONTROL, Input(WM_LBUTTONDOWN), true, false},
        {"a double click on a control", CONTROL, Input(WM_LBUTTONDBLCLK), true, false},
        {"a click on the title bar", DIALOG, Input(WM_NCLBUTTONDOWN, HTCAPTION), true, false},
        {"a double click on the title bar", DIALOG, Input(WM_NCLBUTTONDBLCLK, HTCAPTION), true, false},
        {"a list box key", CONTROL, Input(WM_VKEYTOITEM), true, false},
        {"a character with its transition bit set", DIALOG, Input(WM_CHAR, 'x', released), true, false},
        {"a plain character is thrown away", DIALOG, Input(WM_CHAR, 'x', 1), false, false},
        {"a key down on another window is thrown away", OTHER, Input(WM_KEYDOWN, VK_SPACE), false, false},
        {"a click on another window is thrown away", OTHER, Input(WM_LBUTTONDOWN), false, false},
        {"a key release is dispatched", DIALOG, Input(WM_KEYUP, VK_SPACE), false, true},
        {"a right click is dispatched", CONTROL, Input(WM_RBUTTONDOWN), false, true},
        {"a wheel turn is dispatched", DIALOG, Input(WM_MOUSEWHEEL), false, true},
        {"a pointer move keeps the wait cursor and is not dispatched", DIALOG, Input(WM_MOUSEMOVE), false, false},
        {"a cursor query is not dispatched", DIALOG, Input(WM_SETCURSOR), false, false},
    };
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTree(out_);
        Windows windows;
        HWND target = c.target == DIALOG ? windows.dialog : c.target == CONTROL ? windows.control : windows.other;
        ZipEntry entry = Stored("file.bin", 5000);
        // A case that asks is answered No, so the run still finishes; a case that does not ask
        // gets no answers, and any box would fail the count below.
        RunResult result = RunWith({entry}, windows, {{target, c.input}},
                                   c.asks ? std::vector<int>{IDNO} : std::vector<int>{});
        EXPECT_EQ(result.code, 0);
        ASSERT_EQ(result.boxes.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            const driver::MessageBoxWindow& box = result.boxes[0];
            EXPECT_EQ(box.text, "Abort unzip operation?");
            EXPECT_EQ(box.caption, "Vellox Self-Extractor");
            EXPECT_EQ(box.owner, windows.dialog);
            EXPECT_EQ(box.icon, driver::BoxIcon::Question);
            EXPECT_EQ(box.ButtonIds(), (std::vector<int>{IDYES, IDNO}));
            EXPECT_EQ(box.defaultButton, IDNO);
        }
        std::vector<UINT> expected;
        // Only dispatched kinds should reach the window procedure; the rest must be consumed
        // without dispatch.
        if (c.dispatched) expected.push_back(c.input.message);
        EXPECT_EQ(received[target], expected);
        // Every case's input must be taken off the queue by the run, whether it was answered,
        // dispatched or thrown away.
        EXPECT_EQ(LeftInQueue(), std::vector<UINT>{});
        // Answering No, or never being asked, must leave the whole 5000-byte entry written.
        EXPECT_EQ(ReadBytes(OutPath("file.bin")), entry.content);
    }
}

TEST_F(EngineAbort, YesEndsTheRunWithATruncatedFile) {
    Windows windows;
    ZipEntry entry = Stored("file.bin", 10000);
    // Escape on the dialog asks at the first poll, answered Yes; the second entry must then never
    // be reached.
    RunResult result = RunWith({entry, Stored("after.bin", 10)}, windows,
                               {{windows.dialog, Input(WM_KEYDOWN, VK_ESCAPE)}}, {IDYES});
    // Yes ends the run with code 2 and no further box.
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);  // no message after the question
    // One 2048-byte block is written before the queue is first served, so the file stops there.
    EXPECT_EQ(ReadBytes(OutPath("file.bin")), entry.content.substr(0, 2048));
    // The abort must leave the output file closed.
    EXPECT_EQ(extractState.outputFile, HFILE_ERROR);
    EXPECT_FALSE(Exists(OutPath("after.bin")));
}

TEST_F(EngineAbort, QueueIsServedOncePerBlockWritten) {
    struct PollCase {
        const char* label;
        size_t size;
        size_t polls;  // questions asked of a user who keeps pressing a key
    };
    const std::vector<PollCase> cases = {
        {"an empty entry is not polled", 0, 0},
        {"an entry under 2048 bytes is polled once", 100, 1},
        {"an entry of exactly 2048 bytes is polled once", 2048, 1},
        {"three full blocks and a last byte are polled four times", 3 * 2048 + 1, 4},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTree(out_);
        Windows windows;
        // Set after the windows are built, since their constructor clears it.
        keepPressing = true;
        // Each poll answered No closes a box, which posts the next key, so the number of questions
        // equals the number of polls. For example, 3 * 2048 + 1 = 6145 bytes make three full
        // blocks and one of a single byte: four polls.
        RunResult result = RunWith({Stored("file.bin", c.size)}, windows, {{windows.dialog, Input(WM_KEYDOWN, 'A')}},
                                   std::vector<int>(c.polls, IDNO));
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.boxes.size(), c.polls);
        // The press after the last question is still waiting.
        EXPECT_EQ(LeftInQueue(), std::vector<UINT>{WM_KEYDOWN});
    }
}

}  // namespace
}  // namespace engine_test
