// Watching a process for any window it shows.
#include <algorithm>

#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"

namespace driver {

namespace {

std::string Describe(HWND window) {
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    // StoredText reads without a message, so a stalled program cannot hold up the watcher.
    return std::string(className) + " '" + StoredText(window) + "'";
}

}  // namespace

VisibilityWatch::VisibilityWatch(DWORD processId) : processId_(processId) {
    // The thread runs from construction until Finish sets stopping_, with about 1 ms between
    // scans.
    watcher_ = std::thread([this] {
        for (;;) {
            for (HWND window : TopLevelWindows(processId_)) {
                if (!IsWindowVisible(window)) {
                    continue;
                }
                std::lock_guard<std::mutex> lock(mutex_);
                // Windows are deduplicated by handle, so each is described once, with the title it
                // had at its first visible look.
                if (std::find(seenHandles_.begin(), seenHandles_.end(), window) == seenHandles_.end()) {
                    seenHandles_.push_back(window);
                    seen_.push_back(Describe(window));
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // The stop flag is checked only after a full scan, so a scan in progress completes
                // before the thread returns.
                if (stopping_) {
                    return;
                }
            }
            Sleep(1);
        }
    });
}

VisibilityWatch::~VisibilityWatch() {
    Finish();
}

std::vector<std::string> VisibilityWatch::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    // A second Finish, such as the destructor's after an explicit call, finds the thread already
    // joined and only returns the list again.
    if (watcher_.joinable()) {
        watcher_.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

}  // namespace driver
