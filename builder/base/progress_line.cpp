/*
 * Draws the progress line by writing straight to standard error's descriptor. Each draw first
 * returns the cursor and erases the line, then writes the new text, so the line is replaced in
 * place. Stage resets the counts, Show records counts and limits how often it draws, and Clear
 * erases a drawn line; the destructor also calls Clear.
 */
#include "builder/base/progress_line.h"

#include <stdio.h>
#include <unistd.h>

namespace {

// Builds quicker than this show nothing; a drawn line changes at most this often.
constexpr std::chrono::milliseconds kFirstDrawAfter(300);
constexpr std::chrono::milliseconds kRedrawEvery(100);

// A carriage return followed by the ANSI sequence that erases to the end of the line.
const char kWipeLine[] = "\r\033[K";

void WriteAll(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0) return;  // a progress line is not worth failing the build for
        done += size_t(n);
    }
}

}  // namespace

// Divides by 1024 until the value is below 1024 or the unit is GiB, the largest. 12800 bytes gives
// 12.5 KiB, and 5 TiB stays in GiB as 5120.0 GiB.
std::string HumanSize(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double value = double(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

ProgressLine::ProgressLine(bool shown) : shown_(shown), start_(Clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Stage(const char* what, uint64_t entries, uint64_t bytes) {
    stage_ = what;
    entries_ = entries;
    bytes_ = bytes;
    entriesDone_ = 0;
    bytesDone_ = 0;
    Show(0, 0);
}

void ProgressLine::Show(uint64_t entriesDone, uint64_t bytesDone) {
    entriesDone_ = entriesDone;
    bytesDone_ = bytesDone;
    if (!shown_) return;
    Clock::time_point now = Clock::now();
    // The first wait counts from construction and the second from the last draw. Nothing appears
    // in the first 300 ms, and calls within 100 ms of a draw only record the counts.
    if (now - start_ < kFirstDrawAfter || (drawn_ && now - lastDraw_ < kRedrawEvery)) return;
    char text[160];
    snprintf(text, sizeof text, "vellox-sfx: %s %llu/%llu entries, %s of %s", stage_.c_str(),
             (unsigned long long)entriesDone_, (unsigned long long)entries_, HumanSize(bytesDone_).c_str(),
             HumanSize(bytes_).c_str());
    WriteAll(kWipeLine + std::string(text));
    drawn_ = true;
    lastDraw_ = now;
}

void ProgressLine::Clear() {
    if (drawn_) WriteAll(kWipeLine);
    drawn_ = false;
}
