// A run in progress, seen from outside: when the meter takes the status
// line's place and what it shows, the abort question that input aimed at
// the dialog raises and how soon it comes, and folders taken away while the
// run waits. The overwrite prompt of a file that already exists is the pause
// point at which the dialog is read.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/package_file.h"
#include "tests/driver/host_bridge.h"
#include "tests/driver/window_access.h"
#include "ui/meter.h"

namespace dialog_test {
namespace {

using driver::BoxIcon;
using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;

// The meter shows at once when the end record lies at or past this offset.
constexpr uint32_t kMeterAtOnceOffset = 0x80000;
constexpr int kMeterRange = 100;
constexpr uint32_t kBlockSize = 2048;

class RunTest : public PackageTest {
protected:
    // The prompted file must exist before the run.
    void PlaceExistingFile(const std::string& name) {
        CreateDirectoryA(out_.c_str(), nullptr);
        engine_test::WriteBytes(Out(name), "older\r\n");
    }

    static LRESULT MeterValue(const DialogWindow& dialog, UINT message) {
        return SendMessageA(dialog.Item(kMeter), message, 0, 0);
    }
};

// a.bin is written, b.txt prompts, c.bin follows; all stored.
class MeterRunTest : public RunTest {
protected:
    static constexpr size_t kFirstSize = 140000;
    static constexpr size_t kPromptedSize = 9;

    Files Layout(size_t lastSize) const {
        return {{"a.bin", Noise(kFirstSize, 1)}, {"b.txt", std::string(kPromptedSize, 'b')},
                {"c.bin", Noise(lastSize, 2)}};
    }

    // A package whose end record lies at exactly `offset`: the last file's
    // size moves it. The builder's layout around the data may shift a little
    // with the sizes, so the size is corrected until the offset fits.
    std::string PackageWithEndRecordAt(const std::string& name, uint32_t offset) {
        const std::vector<std::string> options = {"--folder", out_};
        size_t lastSize = 300000;
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::string package = Build(name, options, MakeSource(name + "-src", Layout(lastSize)));
            SfxHeader header = PackageFile(package).Header();
            if (header.endRecordOffset == offset) {
                EXPECT_EQ(header.totalSize, kFirstSize + kPromptedSize + lastSize);
                return package;
            }
            lastSize = lastSize + offset - header.endRecordOffset;
        }
        ADD_FAILURE() << "no package with its end record at " << offset;
        return "";
    }
};

// At 0x80000 the meter replaces the status line before the run starts and
// shows the share written so far; below it the meter waits for its timer,
// which does nothing while the prompt is open, and the status line names the
// entry written last. After the run the status line is back with the count.
TEST_F(MeterRunTest, ShownAtOnceFromEndRecordOffset0x80000) {
    for (uint32_t offset : {kMeterAtOnceOffset, kMeterAtOnceOffset - 1}) {
        SCOPED_TRACE(offset);
        engine_test::RemoveTree(out_);
        std::string package = PackageWithEndRecordAt(offset == kMeterAtOnceOffset ? "at-once.exe" : "timer.exe", offset);
        uint32_t total = PackageFile(package).Header().totalSize;
        PlaceExistingFile("b.txt");
        Program program(package);
        DialogWindow dialog = program.WaitForDialog();
        dialog.Click(kUnzip);
        MessageBoxWindow prompt = program.WaitForMessageBox();
        ExpectBox(prompt, Text(16, Out("b.txt")));
        if (offset >= kMeterAtOnceOffset) {
            EXPECT_TRUE(dialog.IsItemVisible(kMeter));
            EXPECT_FALSE(dialog.IsItemVisible(kStatus));
            EXPECT_EQ(MeterValue(dialog, METER_GETRANGE), kMeterRange);
            // Only full blocks count as written.
            uint32_t written = kFirstSize / kBlockSize * kBlockSize;
            EXPECT_EQ(MeterValue(dialog, METER_GETPOS), static_cast<LRESULT>(written * 100ull / total));
        } else {
            EXPECT_FALSE(dialog.IsItemVisible(kMeter));
            EXPECT_TRUE(dialog.IsItemVisible(kStatus));
            EXPECT_EQ(dialog.ItemText(kStatus), Text(34, "a.bin"));
        }
        prompt.Press(IDYES);
        MessageBoxWindow done = program.WaitForMessageBox();
        ExpectBox(done, Text(21, "3"));
        EXPECT_FALSE(dialog.IsItemVisible(kMeter));
        EXPECT_TRUE(dialog.IsItemVisible(kStatus));
        EXPECT_EQ(dialog.ItemText(kStatus), Text(21, "3"));
        done.Press(IDOK);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
}

// a.txt prompts; b.bin then takes long enough to write that input posted
// right after the prompt reaches the run's message pump.
class AbortTest : public RunTest {
protected:
    static constexpr size_t kLongSize = 8u << 20;

    std::string LongPackage() {
        PlaceExistingFile("a.txt");
        // Zeros deflate to almost nothing: a small package, a long run.
        return Build("long.exe", {"--folder", out_},
                     MakeSource("src", {{"a.txt", "short\r\n"}, {"b.bin", std::string(kLongSize, '\0')}}));
    }

    // Unzip, and No at the prompt: a.txt is kept, nothing is written before
    // b.bin, and the pump first looks at the queue after b.bin's first block.
    void StartRun(const Program& program, const DialogWindow& dialog) const {
        dialog.Click(kUnzip);
        MessageBoxWindow prompt = program.WaitForMessageBox();
        ExpectBox(prompt, Text(16, Out("a.txt")));
        prompt.Press(IDNO);
    }

    static MessageBoxWindow AbortQuestion(const Program& program) {
        MessageBoxWindow question = program.WaitForMessageBox();
        ExpectBox(question, Text(11), BoxIcon::Question);
        EXPECT_EQ(question.ButtonIds(), (std::vector<int>{IDYES, IDNO}));
        EXPECT_EQ(question.defaultButton, IDNO);
        return question;
    }
};

// A right click and a key release are dispatched and ask nothing; the key
// press behind them asks. No lets the run finish.
TEST_F(AbortTest, KeyPressAsksAndNoContinues) {
    Program program(LongPackage());
    DialogWindow dialog = program.WaitForDialog();
    StartRun(program, dialog);
    driver::PostRightClick(dialog.Handle());
    driver::PostKeyUp(dialog.Handle(), 'A');
    driver::PostKeyDown(dialog.Handle(), 'A');
    AbortQuestion(program).Press(IDNO);
    MessageBoxWindow done = program.WaitForMessageBox();
    ExpectBox(done, Text(21, "1"));
    done.Press(IDOK);
    EXPECT_EQ(engine_test::ReadBytes(Out("b.bin")).size(), kLongSize);
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// Yes ends the run and the dialog; the file being written stays, cut after
// its last whole block.
TEST_F(AbortTest, KeyPressAsksAndYesEndsTheProgram) {
    Program program(LongPackage());
    DialogWindow dialog = program.WaitForDialog();
    StartRun(program, dialog);
    driver::PostKeyDown(dialog.Handle(), 'A');
    AbortQuestion(program).Press(IDYES);
    EXPECT_EQ(program.WaitForExit(), 2u);
    size_t left = engine_test::ReadBytes(Out("b.bin")).size();
    EXPECT_GT(left, 0u);
    EXPECT_LT(left, kLongSize);
    EXPECT_EQ(left % kBlockSize, 0u);
}

// k\2.txt prompts; meanwhile someone removes the folder k with the file
// unzipped into it. No keeps nothing, and k\3.txt, which needs k again, gets
// it made anew.
TEST_F(RunTest, FolderRemovedDuringTheRunIsMadeAgainForTheNextEntry) {
    std::string package = Build("again.exe", {"--folder", out_},
                                MakeSource("src", {{"k/1.txt", "one\r\n"}, {"k/2.txt", "two\r\n"},
                                                   {"k/3.txt", "three\r\n"}}));
    CreateDirectoryA(out_.c_str(), nullptr);
    CreateDirectoryA(Out("k").c_str(), nullptr);
    engine_test::WriteBytes(Out("k\\2.txt"), "older\r\n");
    Program program(package);
    DialogWindow dialog = program.WaitForDialog();
    dialog.Click(kUnzip);
    MessageBoxWindow prompt = program.WaitForMessageBox();
    ExpectBox(prompt, Text(16, Out("k\\2.txt")));
    EXPECT_EQ(engine_test::ReadBytes(Out("k\\1.txt")), "one\r\n");
    engine_test::RemoveTree(Out("k"));
    ASSERT_FALSE(engine_test::Exists(Out("k")));
    prompt.Press(IDNO);
    MessageBoxWindow done = program.WaitForMessageBox();
    ExpectBox(done, Text(21, "2"));
    done.Press(IDOK);
    EXPECT_EQ(engine_test::ListTree(Out()), (std::vector<std::string>{"k\\", "k\\3.txt"}));
    EXPECT_EQ(engine_test::ReadBytes(Out("k\\3.txt")), "three\r\n");
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// The folders of a run are looked at once, then trusted while nothing
// changes a folder's name in them. k and k\m exist, and k\m\2.txt prompts.
// Someone takes a known folder away, or puts a link to a folder outside in
// its place (a Unix symbolic link, which Wine shows as a link): while the
// prompt is open, or while the abort question stands in the middle of
// k\m\3.bin, after the prompt, when the run has found k\m again and
// trusts it. A folder taken away is made anew for the next file that needs
// it, the prompted one too when the answer is Yes; the next file through a
// link is refused, and nothing is written through it.
TEST_F(AbortTest, KnownFolderChangedDuringTheRun) {
    enum Pause { kPrompt, kAbortQuestion };
    struct Case {
        const char* name;
        Pause pause;
        const char* folder;  // below the unzip-to folder, "/" separating
        bool linked;
        int answer;            // at the prompt
        const char* outcome;  // the refused entry, or the count of files unzipped
    } cases[] = {
        {"the nearer folder removed at the prompt, No", kPrompt, "k", false, IDNO, "3"},
        {"the deeper folder removed at the prompt, Yes", kPrompt, "k/m", false, IDYES, "4"},
        {"the nearer folder linked at the prompt, No", kPrompt, "k", true, IDNO, "k/m/3.bin"},
        {"the deeper folder linked at the prompt, Yes", kPrompt, "k/m", true, IDYES, "k/m/2.txt"},
        {"the nearer folder removed while trusted", kAbortQuestion, "k", false, IDNO, "3"},
        {"the deeper folder removed while trusted", kAbortQuestion, "k/m", false, IDNO, "3"},
        {"the nearer folder linked while trusted", kAbortQuestion, "k", true, IDNO, "k/m/4.txt"},
        {"the deeper folder linked while trusted", kAbortQuestion, "k/m", true, IDNO, "k/m/4.txt"},
    };
    const std::string elsewhere = Scratch("elsewhere");
    CreateDirectoryA(out_.c_str(), nullptr);
    // Unix paths: the host removes without following links.
    const std::string unixOut = driver::UnixPath(out_);
    auto host = [](const std::string& command) {
        driver::HostResult done = driver::RunHost(command);
        ASSERT_EQ(done.exitCode, 0) << command << "\n" << done.output;
    };
    std::string package =
        Build("known.exe", {"--folder", out_},
              MakeSource("src", {{"k/m/1.txt", "one\r\n"}, {"k/m/2.txt", "two\r\n"},
                                 {"k/m/3.bin", std::string(kLongSize, '\0')}, {"k/m/4.txt", "four\r\n"}}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host("rm -rf " + driver::ShellQuote(unixOut) + " " + driver::ShellQuote(driver::UnixPath(elsewhere)));
        // The folder outside has what a path through either link needs.
        CreateDirectoryA(elsewhere.c_str(), nullptr);
        CreateDirectoryA((elsewhere + "\\m").c_str(), nullptr);
        CreateDirectoryA(out_.c_str(), nullptr);
        CreateDirectoryA(Out("k").c_str(), nullptr);
        CreateDirectoryA(Out("k\\m").c_str(), nullptr);
        engine_test::WriteBytes(Out("k\\m\\2.txt"), "older\r\n");
        Program program(package);
        DialogWindow dialog = program.WaitForDialog();
        dialog.Click(kUnzip);
        MessageBoxWindow prompt = program.WaitForMessageBox();
        ExpectBox(prompt, Text(16, Out("k\\m\\2.txt")));
        EXPECT_EQ(engine_test::ReadBytes(Out("k\\m\\1.txt")), "one\r\n");
        const std::string changed = driver::ShellQuote(unixOut + "/" + c.folder);
        auto change = [&] {
            host("rm -rf " + changed);
            if (c.linked) host("ln -s " + driver::ShellQuote(driver::UnixPath(elsewhere)) + " " + changed);
        };
        if (c.pause == kPrompt) {
            change();
            prompt.Press(c.answer);
        } else {
            prompt.Press(c.answer);
            driver::PostKeyDown(dialog.Handle(), 'A');
            MessageBoxWindow question = AbortQuestion(program);
            change();
            question.Press(IDNO);
        }
        MessageBoxWindow done = program.WaitForMessageBox();
        if (c.linked) {
            ExpectBox(done, "Unsafe file name in Zip: " + std::string(c.outcome) + ".  Unzip operation cancelled.",
                      BoxIcon::Error);
            done.Press(IDOK);
            EXPECT_EQ(program.WaitForExit(), 1u);
        } else {
            ExpectBox(done, Text(21, c.outcome));
            done.Press(IDOK);
            if (c.answer == IDYES) {
                EXPECT_EQ(engine_test::ReadBytes(Out("k\\m\\2.txt")), "two\r\n");
            }
            EXPECT_EQ(engine_test::ReadBytes(Out("k\\m\\4.txt")), "four\r\n");
            dialog.Click(kClose);
            EXPECT_EQ(program.WaitForExit(), 0u);
        }
        EXPECT_EQ(engine_test::ListTree(elsewhere), std::vector<std::string>{"m\\"});
    }
    host("rm -rf " + driver::ShellQuote(unixOut));
}

// During one large entry the run looks at its queue by time, not after every
// block: the abort question still opens, and the dialog still repaints,
// within 50 ms. Each is timed three times a round, from input posted (or the
// dialog invalidated) to the question's window made (or the dialog painted);
// the driver looks every millisecond. A round passes when both medians are
// within the bound, and the test when one of three rounds passes: a busy
// machine may hold up one round, a run that looks too seldom fails them all.
// How long the box then takes to show is Wine's: recorded, not judged. On
// the 32-bit bench the stub and the driver both run under qemu-i386, two to
// four times slower: there the bound is 200 ms.
class ResponsivenessTest : public AbortTest {
protected:
    static constexpr double kAnswerMilliseconds = sizeof(void*) == 8 ? 50 : 200;
    static constexpr int kRounds = 3;
    static constexpr int kSamples = 3;
    static constexpr size_t kLargeSize = 192u << 20;

    struct Round {
        double question;  // medians, in milliseconds
        double shown;
        double repaint;
    };

    std::string LargePackage() {
        PlaceExistingFile("a.txt");
        return Build("large.exe", {"--folder", out_},
                     MakeSource("src", {{"a.txt", "short\r\n"}, {"b.bin", std::string(kLargeSize, '\0')}}));
    }

    static double Now() {
        LARGE_INTEGER count;
        LARGE_INTEGER frequency;
        QueryPerformanceCounter(&count);
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
    }

    // Milliseconds until `ready`, looked at every millisecond; fails the
    // test after 5 s.
    template <typename Ready>
    static double TimeUntil(double started, Ready ready) {
        while (!ready()) {
            if (Now() - started > 5000) {
                ADD_FAILURE() << "nothing came within 5 s";
                break;
            }
            Sleep(1);
        }
        return Now() - started;
    }

    // The question's box: from the moment its window is made (a dialog
    // window beside the main one), or once it shows whole.
    static bool HasBox(DWORD processId, HWND mainDialog, bool shown) {
        for (HWND window : driver::TopLevelWindows(processId)) {
            if (window != mainDialog && driver::IsDialogClass(window) &&
                (!shown || (driver::IsMessageBox(window) && IsWindowVisible(window)))) {
                return true;
            }
        }
        return false;
    }

    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    // kSamples questions, each answered No, and as many repaints.
    Round Measure(const Program& program, const DialogWindow& dialog) {
        std::vector<double> questions;
        std::vector<double> shown;
        std::vector<double> repaints;
        for (int sample = 0; sample < kSamples; ++sample) {
            double posted = Now();
            driver::PostKeyDown(dialog.Handle(), 'A');
            questions.push_back(TimeUntil(posted, [&] { return HasBox(program.Id(), dialog.Handle(), false); }));
            shown.push_back(TimeUntil(posted, [&] { return HasBox(program.Id(), dialog.Handle(), true); }));
            AbortQuestion(program).Press(IDNO);

            double invalidated = Now();
            InvalidateRect(dialog.Handle(), nullptr, FALSE);
            repaints.push_back(
                TimeUntil(invalidated, [&] { return !GetUpdateRect(dialog.Handle(), nullptr, FALSE); }));
        }
        return {Median(questions), Median(shown), Median(repaints)};
    }
};

TEST_F(ResponsivenessTest, AbortQuestionAndRepaintWithin50MsDuringOneLargeEntry) {
    Program program(LargePackage());
    DialogWindow dialog = program.WaitForDialog();
    StartRun(program, dialog);
    std::vector<Round> rounds;
    for (int round = 0; round < kRounds; ++round) {
        rounds.push_back(Measure(program, dialog));
        if (rounds.back().question <= kAnswerMilliseconds && rounds.back().repaint <= kAnswerMilliseconds) {
            break;
        }
    }
    // Still inside the large entry: Yes ends the run there.
    driver::PostKeyDown(dialog.Handle(), 'A');
    AbortQuestion(program).Press(IDYES);
    EXPECT_EQ(program.WaitForExit(), 2u);
    WIN32_FILE_ATTRIBUTE_DATA left = {};
    ASSERT_TRUE(GetFileAttributesExA(Out("b.bin").c_str(), GetFileExInfoStandard, &left));
    EXPECT_TRUE(left.nFileSizeHigh == 0 && left.nFileSizeLow < kLargeSize);
    std::string seen;
    for (const Round& r : rounds) {
        seen += " question " + std::to_string(r.question) + " ms (shown " + std::to_string(r.shown) +
                " ms), repaint " + std::to_string(r.repaint) + " ms;";
    }
    ::testing::Test::RecordProperty("rounds", seen);
    const Round& last = rounds.back();
    EXPECT_TRUE(last.question <= kAnswerMilliseconds && last.repaint <= kAnswerMilliseconds)
        << "medians of " << kSamples << " in each of " << rounds.size() << " rounds:" << seen;
}

}  // namespace
}  // namespace dialog_test
