// How a package tells a caller its outcome: the exit code of every way a run
// ends, started as a person starts it, with -auto and with -quiet; and what a
// quiet run, which never shows a window, writes to standard error instead.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/hostile_cases.h"
#include "tests/common/package_file.h"
#include "tests/driver/ui_driver.h"

namespace dialog_test {
namespace {

using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;

enum Mode { kInteractive, kAuto, kQuiet, kModes };
const char* const kModeNames[kModes] = {"interactive", "-auto", "-quiet"};

// What a person does, in order. Under -auto the steps marked interactive-only
// do not happen: the run starts by itself and ends without a success box.
struct Step {
    enum Kind { kUnzip, kBox, kPassword, kKey, kClose } kind;
    std::string text;  // the box's text, or the password typed
    int answer = IDOK;
    bool interactiveOnly = false;
};

Step PressUnzip() { return {Step::kUnzip, "", 0, true}; }
Step Answer(const std::string& text, int button) { return {Step::kBox, text, button, false}; }
Step SuccessBox(const std::string& text) { return {Step::kBox, text, IDOK, true}; }
Step TypePassword(const std::string& password) { return {Step::kPassword, password, 0, false}; }
Step PressKey() { return {Step::kKey, "", 0, false}; }
Step PressClose() { return {Step::kClose, "", 0, true}; }

struct Outcome {
    std::string name;
    std::string package;
    std::vector<Step> person;
    DWORD codes[kModes];
    // The quiet run's standard error: caption and text of each answered box.
    std::vector<std::string> quietLines;
    std::function<void()> before;  // puts files in place before each run
};

// Lines of what a program wrote, each ended by CR LF.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "a line without CR LF: " << text.substr(start);
    return lines;
}

std::vector<std::string> QuietBox(const std::string& text) {
    return {kProgramTitle, text};
}

std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class ExitCodeTest : public PackageTest {
protected:
    // Runs the package in the mode, with standard error in a pipe and every
    // window of the program watched for.
    void Run(const Outcome& outcome, Mode mode) {
        SCOPED_TRACE(outcome.name + ", " + kModeNames[mode]);
        engine_test::RemoveTree(out_);
        if (outcome.before) outcome.before();
        driver::StartOptions options(mode == kInteractive ? "" : mode == kAuto ? "-auto" : "-quiet");
        options.captureErrors = true;
        Program program(outcome.package, options);
        driver::VisibilityWatch watch(program.Id());
        std::optional<DialogWindow> dialog;
        auto mainDialog = [&]() -> const DialogWindow& {
            if (!dialog) dialog = program.WaitForDialog();
            return *dialog;
        };
        for (const Step& step : mode == kQuiet ? std::vector<Step>{} : outcome.person) {
            if (step.interactiveOnly && mode != kInteractive) continue;
            switch (step.kind) {
            case Step::kUnzip:
                mainDialog().Click(kUnzip);
                break;
            case Step::kBox: {
                MessageBoxWindow box = program.WaitForMessageBox();
                EXPECT_EQ(box.text, step.text);
                box.Press(step.answer);
                break;
            }
            case Step::kPassword: {
                DialogWindow prompt = program.WaitForDialog(kPasswordTitle);
                prompt.SetItemText(kPasswordField, step.text);
                prompt.Click(IDOK);
                break;
            }
            case Step::kKey:
                driver::PostKeyDown(mainDialog().Handle(), 'A');
                break;
            case Step::kClose:
                mainDialog().Click(kClose);
                break;
            }
        }
        EXPECT_EQ(program.WaitForExit(), outcome.codes[mode]);
        std::vector<std::string> shown = watch.Finish();
        std::string errors = program.StandardError();
        if (mode == kQuiet) {
            EXPECT_EQ(shown, std::vector<std::string>{});
            EXPECT_EQ(Lines(errors), outcome.quietLines);
        } else {
            // The watch that finds nothing in quiet runs sees these windows.
            EXPECT_FALSE(shown.empty());
            EXPECT_EQ(errors, "");
        }
    }

    // A stored file whose bytes are changed inside the package.
    std::string CrcErrorPackage(std::string& written, uint32_t& crc) {
        const std::string content = Noise(3000, 7);
        std::string package = Build("crc.exe", {"--folder", out_}, MakeSource("crc-src", {{"data.bin", content}}));
        size_t at = engine_test::ReadBytes(package).find(content);
        EXPECT_NE(at, std::string::npos);
        PackageFile file(package);
        file.At(at + 100) ^= 0x5A;
        file.Save();
        written = content;
        written[100] ^= 0x5A;
        crc = engine_test::Crc32Of(content);
        return package;
    }

    // An entry named to leave the unzip-to folder: the builder refuses such
    // a name, so the package's bytes are changed (the self-check ends before
    // the archive).
    std::string UnsafeNamePackage() {
        std::string package = Build("unsafe.exe", {"--folder", out_}, MakeSource("unsafe-src", {{"up/a.txt", "a"}}));
        PackageFile file(package);
        std::string bytes = engine_test::ReadBytes(package);
        int renamed = 0;
        for (size_t at = bytes.find("up/a.txt"); at != std::string::npos; at = bytes.find("up/a.txt", at + 1)) {
            file.At(at) = '.';
            file.At(at + 1) = '.';
            ++renamed;
        }
        EXPECT_EQ(renamed, 2);  // the local header and the central directory
        file.Save();
        return package;
    }

    // Encrypted entries, but no prompt before the run.
    std::string NoPromptPackage() {
        std::string package = EncryptedPackage("no-prompt.exe", "secret");
        PackageFile file(package);
        SfxHeader header = file.Header();
        header.flags &= ~SFX_ASK_PASSWORD;
        file.SetHeader(header);
        file.RecomputeStubCrc();
        file.Save();
        return package;
    }

    void PlaceOlderFile(const std::string& name) {
        CreateDirectoryA(out_.c_str(), nullptr);
        engine_test::WriteBytes(Out(name), "older\r\n");
    }
};

// One row per outcome, one column per way of starting. Quiet answers the
// start-up question Yes and the overwrite question No, and no one is there
// to type a password or to press a key.
TEST_F(ExitCodeTest, EachOutcomeInEachMode) {
    std::string crcWritten;
    uint32_t crc = 0;
    const std::string crcPackage = CrcErrorPackage(crcWritten, crc);
    const std::string crcText = hostile::detail::BadCrc({out_, ""}, "data.bin", crcWritten, crc);
    const std::string unsafeText = "Unsafe file name in Zip: ../a.txt.  Unzip operation cancelled.";
    const std::string sample = SamplePackage("sample.exe", {"--folder", out_});
    const std::string question =
        SamplePackage("question.exe", {"--folder", out_, "--message", "Go on?\nReally?", "--question"});
    const std::string encrypted = EncryptedPackage("encrypted.exe", "secret");
    // Long enough that the key press lands while b.bin is still being
    // written, however quickly the run goes through its blocks.
    const size_t kLongSize = 64u << 20;
    const std::string longRun = Build("long.exe", {"--folder", out_},
                                      MakeSource("long-src", {{"a.txt", "short\r\n"}, {"b.bin", std::string(kLongSize, '\0')}}));
    const std::string done3 = Text(21, "3");

    const Outcome outcomes[] = {
        {"success", sample, {PressUnzip(), SuccessBox(done3), PressClose()}, {0, 0, 0}, QuietBox(done3), nullptr},
        {"CRC error", crcPackage, {PressUnzip(), Answer(crcText, IDOK)}, {1, 1, 1}, QuietBox(crcText), nullptr},
        {"unsafe name", UnsafeNamePackage(), {PressUnzip(), Answer(unsafeText, IDOK)}, {1, 1, 1}, QuietBox(unsafeText), nullptr},
        {"invalid drive", SamplePackage("drive.exe", {"--folder", "Q:\\x"}), {PressUnzip(), Answer(Text(45, "Q"), IDOK)},
         {1, 1, 1}, QuietBox(Text(45, "Q")), nullptr},
        {"wrong password", encrypted, {PressUnzip(), TypePassword("wrong"), Answer(Text(6), IDOK)}, {1, 1, 1},
         QuietBox(Text(5)), nullptr},
        {"missing password", NoPromptPackage(), {PressUnzip(), Answer(Text(5), IDOK)}, {1, 1, 1}, QuietBox(Text(5)), nullptr},
        {"start-up No", question, {Answer("Go on?\nReally?", IDNO)}, {2, 2, 0},
         QuietBox("Go on? Really?") + QuietBox(done3), nullptr},
        {"overwrite Cancel", sample, {PressUnzip(), Answer(Text(16, Out("readme.txt")), IDCANCEL)}, {2, 2, 0},
         QuietBox(Text(16, Out("readme.txt"))) + QuietBox(Text(21, "2")), [&] { PlaceOlderFile("readme.txt"); }},
        {"abort Yes", longRun,
         {PressUnzip(), Answer(Text(16, Out("a.txt")), IDNO), PressKey(), Answer(Text(11), IDYES)}, {2, 2, 0},
         QuietBox(Text(16, Out("a.txt"))) + QuietBox(Text(21, "1")), [&] { PlaceOlderFile("a.txt"); }},
    };
    for (const Outcome& outcome : outcomes) {
        for (int mode = 0; mode < kModes; ++mode) {
            Run(outcome, static_cast<Mode>(mode));
        }
    }
}

// -quiet over an earlier install, with the folder on the command line: the
// overwrite setting decides, and each file kept is named on standard error.
// Without a handle for it the run is the same and writes nothing.
TEST_F(ExitCodeTest, QuietOverAnEarlierInstall) {
    const std::vector<std::string> names = {"docs\\empty.txt", "docs\\guide.txt", "readme.txt"};
    const std::string elsewhere = Scratch("elsewhere");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string arguments;
        bool captureErrors;
        bool replaced;
    } cases[] = {
        {"overwrite off", {}, "-quiet " + out_, true, false},
        {"overwrite on", {"--overwrite"}, "/QUIET \"" + out_ + "\"", true, true},
        {"overwrite off, no handle", {}, "-Quiet " + out_, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--folder", elsewhere});
        std::string package = SamplePackage(std::string(c.name) + ".exe", options);
        engine_test::RemoveTree(out_);
        CreateDirectoryA(out_.c_str(), nullptr);
        CreateDirectoryA(Out("docs").c_str(), nullptr);
        for (const std::string& name : names) engine_test::WriteBytes(Out(name), "older\r\n");

        driver::StartOptions start(c.arguments);
        start.captureErrors = c.captureErrors;
        Program program(package, start);
        driver::VisibilityWatch watch(program.Id());
        EXPECT_EQ(program.WaitForExit(), 0u);
        EXPECT_EQ(watch.Finish(), std::vector<std::string>{});

        std::vector<std::string> expected;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string content = engine_test::ReadBytes(Out(names[i]));
            EXPECT_EQ(content == "older\r\n", !c.replaced) << names[i];
            if (!c.replaced) expected = expected + QuietBox(Text(16, Out(names[i])));
        }
        EXPECT_EQ(engine_test::ReadBytes(Out("readme.txt")), c.replaced ? kSampleFiles[0].second : "older\r\n");
        EXPECT_FALSE(engine_test::Exists(elsewhere));
        if (c.captureErrors) {
            expected = expected + QuietBox(Text(21, c.replaced ? "3" : "0"));
            EXPECT_EQ(Lines(program.StandardError()), expected);
        }
    }
}

}  // namespace
}  // namespace dialog_test
