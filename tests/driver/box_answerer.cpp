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
// trouble becomes a test failure.
void BoxAnswerer::AnswerBox(HWND box) {
    MessageBoxWindow read;
    try {
        read = ReadMessageBox(box);
    } catch (const DriverError& error) {
        if (IsWindow(box)) {
            ADD_FAILURE() << "cannot read a message box: " << error.what();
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
        ADD_FAILURE() << "a message box came that no answer was scripted for (" << Quote(read)
                      << "); the answerer pressed " << answer;
    } else if (std::find(ids.begin(), ids.end(), answer) == ids.end()) {
        int fallback = UnscriptedAnswer(read);
        ADD_FAILURE() << "the scripted answer " << answer << " is not a button of the message box (" << Quote(read)
                      << "); the answerer pressed " << fallback;
        answer = fallback;
    }
    try {
        read.Press(answer);
    } catch (const DriverError& error) {
        ADD_FAILURE() << error.what();
    }
}

}  // namespace driver
