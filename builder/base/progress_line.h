// The build's progress for a person watching: one line on standard error,
// redrawn in place with the entries and bytes done. It appears only on a
// terminal and only once a build has taken a moment, and is wiped when the
// build ends, so that nothing of it stays in the terminal or in a log.
#pragma once

#include <stdint.h>

#include <chrono>
#include <string>

class ProgressLine {
public:
    // shown: draw at all; the caller asks isatty.
    explicit ProgressLine(bool shown);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // A new stage ("zipping", "writing") and its totals; the counts restart at 0.
    void Stage(const char* what, uint64_t entries, uint64_t bytes);
    // The stage's counts so far.
    void Show(uint64_t entriesDone, uint64_t bytesDone);
    void Advance(uint64_t entries, uint64_t bytes) { Show(entriesDone_ + entries, bytesDone_ + bytes); }
    // Wipes the line; a later Show draws it again.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;

    bool shown_;
    bool drawn_ = false;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
    std::string stage_ = "working";
    uint64_t entries_ = 0;
    uint64_t bytes_ = 0;
    uint64_t entriesDone_ = 0;
    uint64_t bytesDone_ = 0;
};

// A size for people: "700 bytes", "12.5 KiB", "3.0 MiB", "1.2 GiB".
std::string HumanSize(uint64_t bytes);
