// Answers the message boxes of a process from a thread of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"

namespace driver {

namespace {

constexpr std::chrono::milliseconds kLookInterval{10};

HWND FindOpenBox(DWORD processId) {
    for (HWND window : TopLevelWindows(processId)) {
        if (IsWindowVisible(window) && IsWindowEnabled(window) && IsMessageBox(window)) {
            return window;
        }
    }
    return nullptr;
}

// The answer that ends a box with the least effect on the program.
int UnscriptedAnswer(const MessageBoxWindow& box) {
    std::vector<int> ids = box.ButtonIds();
    for (int preferred : {IDCANCEL, IDNO, IDOK}) {
        if (std::find(ids.begin(), ids.end(), preferred) != ids.end()) {
            return preferred;
        }
    }
    return ids.empty() ? IDCANCEL : ids.front();
}

std::string Quote(const MessageBoxWindow& box) {
    std::ostringstream out;
    out << "caption \"" << box.caption << "\", text \"" << box.text << "\", buttons";
    for (const BoxButton& button : box.buttons) {
        out << " " << button;
    }
    return out.str();
}

}  // namespace

BoxAnswerer::BoxAnswerer(std::vector<int> answers, DWORD processId)
    : processId_(processId), answers_(answers.begin(), answers.end()), watcher_([this] { Watch(); }) {}

BoxAnswerer::~BoxAnswerer() {
    Finish();
}

void BoxAnswerer::Answer(int buttonId) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(buttonId);
}

std::vector<MessageBoxWindow> BoxAnswerer::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!finished_) {
        finished_ = true;
        for (const std::string& trouble : troubles_) {
            ADD_FAILURE() << trouble;
        }
        for (int unused : answers_) {
            ADD_FAILURE() << "the scripted answer " << unused << " was never used: no message box came for it";
        }
    }
    return seen_;
}

void BoxAnswerer::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        HWND box = FindOpenBox(processId_);
        if (box != nullptr) {
            AnswerBox(box);
        }
        lock.lock();
        if (box == nullptr) {
            stopped_.wait_for(lock, kLookInterval, [this] { return stopping_; });
        }
    }
}

// Runs on the watcher thread: nothing may be thrown out of it, so every
// trouble is kept for Finish to report as a test failure. A failure reported
// from this thread would give it GoogleTest's thread-local state, whose
// clean-up thread can then race the process's exit under Wine and crash it.
void BoxAnswerer::Trouble(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    troubles_.push_back(text);
}

void BoxAnswerer::AnswerBox(HWND box) {
    MessageBoxWindow read;
    try {
        read = ReadMessageBox(box);
    } catch (const DriverError& error) {
        if (IsWindow(box)) {
            Trouble(std::string("cannot read a message box: ") + error.what());
            PollUntil(kDefaultTimeout, [&] { return !IsWindow(box); });
        }
        return;
    }
    int answer = 0;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        seen_.push_back(read);
        if (!answers_.empty()) {
            answer = answers_.front();
            answers_.pop_front();
            scripted = true;
        }
    }
    std::vector<int> ids = read.ButtonIds();
    if (!scripted) {
        answer = UnscriptedAnswer(read);
        Trouble("a message box came that no answer was scripted for (" + Quote(read) + "); the answerer pressed " +
                std::to_string(answer));
    } else if (std::find(ids.begin(), ids.end(), answer) == ids.end()) {
        int fallback = UnscriptedAnswer(read);
        Trouble("the scripted answer " + std::to_string(answer) + " is not a button of the message box (" +
                Quote(read) + "); the answerer pressed " + std::to_string(fallback));
        answer = fallback;
    }
    try {
        read.Press(answer);
    } catch (const DriverError& error) {
        Trouble(error.what());
    }
}

}  // namespace driver
