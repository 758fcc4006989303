// Packages that install, through the real stub: the program run after the
// unzip (its exit code, arguments, folder, children, a failure to start, a
// program the run did not write), the private temporary folder, a known
// folder, and the rights the manifest asks for.
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/package_file.h"

namespace dialog_test {
namespace {

using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;
using driver::StartOptions;

// A package that installs starts a second program, which on the 32-bit bench
// under load takes far longer than the usual wait allows.
constexpr DWORD kInstallTimeout = 90000;

const char kHeaderCorrupt[] =
    "Vellox Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

// The lines of a record, without their CR LF.
std::vector<std::string> RecordLines(const std::string& record) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = record.find("\r\n"); end != std::string::npos; end = record.find("\r\n", start)) {
        lines.push_back(record.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string LastLine(const std::string& text) {
    std::vector<std::string> lines = RecordLines(text);
    return lines.empty() ? "" : lines.back();
}

class InstallTest : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        record_ = Scratch("record.txt");
        release_ = Scratch("release");
    }

    // A package of the probe (as setup.exe), data.txt and docs/a.txt.
    std::string ProbePackage(const std::string& name, const std::vector<std::string>& options) const {
        const Files files = {{"setup.exe", engine_test::ReadBytes(driver::WindowsPath(VELLOX_INSTALL_PROBE))},
                             {"data.txt", "data\r\n"},
                             {"docs/a.txt", "a\r\n"}};
        return Build(name, options, MakeSource(name + "-src", files));
    }

    StartOptions Options(const std::string& arguments, const std::string& exitCode = "0") const {
        StartOptions options(arguments);
        options.environment = {{"VELLOX_RECORD", record_}, {"VELLOX_EXIT", exitCode}};
        options.captureErrors = true;
        return options;
    }

    std::string Record() const {
        driver::PollUntil(kInstallTimeout, [&] { return engine_test::Exists(record_); });
        return engine_test::ReadBytes(record_);
    }

    // The "cwd=" line of the record.
    std::string RecordedFolder() const {
        for (const std::string& line : RecordLines(Record())) {
            if (line.rfind("cwd=", 0) == 0) return line.substr(4);
        }
        return "";
    }

    std::string record_;
    std::string release_;
};

// Quiet: the program's exit code is the package's, and one line names it.
TEST_F(InstallTest, QuietPassesTheExitCodeThrough) {
    std::string package = ProbePackage("codes.exe", {"--folder", out_, "--run", "setup.exe"});
    for (const char* code : {"0", "7", "3010"}) {
        SCOPED_TRACE(code);
        DeleteFileA(record_.c_str());
        engine_test::RemoveTree(out_);
        Program program(package, Options("-quiet", code));
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), DWORD(atoi(code)));
        EXPECT_EQ(LastLine(program.StandardError(kInstallTimeout)), std::string("setup.exe ended with exit code ") + code);
        EXPECT_EQ(RecordLines(Record()),
                  (std::vector<std::string>{"line=", "cwd=" + out_, "parent=" + std::to_string(program.Id())}));
    }
}

// The arguments reach the program byte for byte behind its quoted absolute
// path, in a folder whose name has a blank, as peers pass them: an NSIS
// /D= unquoted and last, an msiexec property quoted, quotes and trailing
// backslashes as the C runtime then splits them.
TEST_F(InstallTest, ArgumentsArriveAsWritten) {
    std::string folder = Scratch("with blank");
    struct Case {
        const char* arguments;
        std::vector<std::string> words;
    } cases[] = {
        {"/S /D=C:\\Program Files\\Trial Custom", {"arg=/S", "arg=/D=C:\\Program", "arg=Files\\Trial", "arg=Custom"}},
        {"/qn INSTALLDIR=\"C:\\Program Files\\X\"", {"arg=/qn", "arg=INSTALLDIR=C:\\Program Files\\X"}},
        {"/S \"two words\" \"say \\\"hi\\\"\" C:\\dir\\ \"\"", {"arg=/S", "arg=two words", "arg=say \"hi\"", "arg=C:\\dir\\", "arg="}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        DeleteFileA(record_.c_str());
        std::string package = ProbePackage("args" + std::to_string(n++) + ".exe",
                                           {"--folder", folder, "--run", std::string("SETUP.EXE  ") + c.arguments});
        Program program(package, Options("-quiet"));
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u) << program.StandardError(kInstallTimeout);
        std::vector<std::string> expected = c.words;
        expected.insert(expected.end(), {std::string("line=") + c.arguments, "cwd=" + folder,
                                         "parent=" + std::to_string(program.Id())});
        EXPECT_EQ(RecordLines(Record()), expected);
    }
}

// What follows -- on the package's command line, and under -quiet the
// --quiet-args text, are appended as written: one package for people and
// scripts.
TEST_F(InstallTest, CallerAndQuietArgumentsAreAppended) {
    std::string package = ProbePackage("appended.exe", {"--folder", out_, "--run", "setup.exe /a", "--quiet-args", "/S"});
    struct Case {
        const char* commandLine;
        const char* line;
    } cases[] = {
        {"-quiet -- /D=C:\\Tools  x", "line=/a /S /D=C:\\Tools  x"},
        {"-quiet", "line=/a /S"},
        {"-auto -- /extra", "line=/a /extra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        DeleteFileA(record_.c_str());
        engine_test::RemoveTree(out_);
        Program program(package, Options(c.commandLine));
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u) << program.StandardError(kInstallTimeout);
        std::vector<std::string> lines = RecordLines(Record());
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << Record();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "cwd=" + out_), lines.end()) << Record();
    }
}

// A person sees which program runs, cannot use the dialog meanwhile, gets
// no success box but one naming a failed program's exit code, and the
// dialog closes with the program; -auto the same without the press and the
// box.
TEST_F(InstallTest, InteractiveAndAutoShowTheProgramAndCloseWithIt) {
    std::string package = ProbePackage("shown.exe", {"--folder", out_, "--run", "setup.exe"});
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "-auto" : "interactive");
        DeleteFileA(record_.c_str());
        DeleteFileA(release_.c_str());
        engine_test::RemoveTree(out_);
        StartOptions options = Options(automatic ? "-auto" : "", "7");
        options.environment.push_back({"VELLOX_RELEASE", release_});
        Program program(package, options);
        DialogWindow dialog = program.WaitForDialog();
        if (!automatic) dialog.Click(kUnzip);
        EXPECT_TRUE(dialog.WaitForItemText(kStatus, "Running setup.exe", kInstallTimeout));
        Record();
        for (int item : {kUnzip, kClose, kFolder}) EXPECT_FALSE(dialog.IsItemEnabled(item)) << item;
        EXPECT_EQ(dialog.ItemText(kPrompt), "setup.exe is running. The package waits until it and what it started have ended.");
        engine_test::WriteBytes(release_, "go");
        if (!automatic) {
            MessageBoxWindow box = program.WaitForMessageBox(kInstallTimeout);
            EXPECT_EQ(box.text, "setup.exe ended with exit code 7");
            box.Press(IDOK);
        }
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 7u);
        EXPECT_EQ(program.StandardError(kInstallTimeout), "");
    }
}

// The wait lasts until the program's child, which outlives it by a second,
// has ended too.
TEST_F(InstallTest, TheWaitCoversTheProgramsChildren) {
    const Files files = {{"starter.exe", engine_test::ReadBytes(driver::WindowsPath(VELLOX_CHILD_STARTER))}};
    std::string package = Build("child.exe", {"--folder", out_, "--run", "starter.exe"}, MakeSource("child-src", files));
    Program program(package, Options("-quiet"));
    EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u);
    EXPECT_EQ(engine_test::ReadBytes(record_), "child done");
}

// An entry named x.exe that holds text: the box (or line) gives the command
// line and the system's reason, and the package ends with 1.
TEST_F(InstallTest, AProgramThatCannotStartIsReported) {
    const Files files = {{"x.exe", "just text\r\n"}};
    std::string package = Build("text.exe", {"--folder", out_, "--run", "x.exe /S"}, MakeSource("text-src", files));
    const std::string start = "Could not start the program:\n\"" + Out("x.exe") + "\" /S\n\n";
    {
        Program program(package, Options(""));
        program.WaitForDialog().Click(kUnzip);
        MessageBoxWindow box = program.WaitForMessageBox(kInstallTimeout);
        EXPECT_EQ(box.text.rfind(start, 0), 0u) << box.text;
        EXPECT_GT(box.text.size(), start.size()) << "no reason given";
        // The system's "%1" is filled in with the program.
        EXPECT_EQ(box.text.find("%1"), std::string::npos) << box.text;
        box.Press(IDOK);
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 1u);
    }
    engine_test::RemoveTree(out_);
    Program quiet(package, Options("-quiet"));
    EXPECT_EQ(quiet.WaitForExit(kInstallTimeout), 1u);
    std::vector<std::string> lines = RecordLines(quiet.StandardError(kInstallTimeout));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], kProgramTitle);
    EXPECT_EQ(lines[1].rfind("Could not start the program: \"" + Out("x.exe") + "\" /S  ", 0), 0u) << lines[1];
}

// Closed before any unzip, a package that installs installed nothing: exit 2.
TEST_F(InstallTest, ClosedBeforeTheUnzipEndsAsEndedByTheUser) {
    Program program(ProbePackage("closed.exe", {"--folder", out_, "--run", "setup.exe"}), Options(""));
    program.WaitForDialog().Click(kClose);
    EXPECT_EQ(program.WaitForExit(kInstallTimeout), 2u);
    EXPECT_FALSE(engine_test::Exists(record_));
}

// Records the builder never writes, with the self-check made to fit: a .bat
// (which the system would start through cmd.exe) and an unknown option bit
// are a damaged package, and nothing is unzipped.
TEST_F(InstallTest, AForeignRecordIsADamagedPackage) {
    std::string package = ProbePackage("foreign.exe", {"--folder", out_, "--run", "setup.exe"});
    const std::string name = std::string("setup.exe") + '\0';
    for (bool batch : {true, false}) {
        SCOPED_TRACE(batch ? ".bat" : "unknown option bit");
        std::string changed = Scratch(batch ? "batch.exe" : "bits.exe");
        ASSERT_TRUE(CopyFileA(package.c_str(), changed.c_str(), FALSE));
        PackageFile file(changed);
        size_t at = 0;
        while (at < file.Size() && std::string(&file.At(at), std::min(name.size(), file.Size() - at)) != name) ++at;
        ASSERT_LT(at, file.Size());
        if (batch) {
            file.At(at + 6) = 'b', file.At(at + 7) = 'a', file.At(at + 8) = 't';
        } else {
            file.At(at - 3) |= 0x01;  // the options' high byte
        }
        file.RecomputeStubCrc();
        file.Save();
        Program program(changed, Options("-quiet"));
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 1u);
        EXPECT_EQ(LastLine(program.StandardError(kInstallTimeout)), kHeaderCorrupt);
        EXPECT_FALSE(engine_test::Exists(out_));
        EXPECT_FALSE(engine_test::Exists(record_));
    }
}

// A second run installs again: the program's own entry replaces the file of
// the first run without a question (quiet keeps every other existing file),
// and the program starts again.
TEST_F(InstallTest, ASecondRunInstallsAgain) {
    std::string package = ProbePackage("again.exe", {"--folder", out_, "--run", "setup.exe"});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        DeleteFileA(record_.c_str());
        Program program(package, Options("-quiet", "3"));
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 3u);
        std::string errors = program.StandardError(kInstallTimeout);
        EXPECT_EQ(LastLine(errors), "setup.exe ended with exit code 3");
        EXPECT_EQ(errors.find("setup.exe already exists"), std::string::npos) << errors;
        EXPECT_TRUE(engine_test::Exists(record_));
    }
}

// An AES-encrypted program from another archiver: 7-Zip writes AE-2, whose
// stored CRC-32 is 0. The program is judged by what the run wrote, and starts.
TEST_F(InstallTest, AnEncryptedProgramWithoutAStoredCrcStarts) {
    const std::string password = "c0rrect horse";
    const Files files = {{"setup.exe", engine_test::ReadBytes(driver::WindowsPath(VELLOX_INSTALL_PROBE))},
                         {"data.txt", "data\r\n"}};
    std::string source = MakeSource("ae2-src", files);
    driver::HostResult zipped = driver::RunHost("cd " + driver::ShellQuote(driver::UnixPath(source)) +
                                                " && 7z a -bd -tzip -mem=AES256 -p" + driver::ShellQuote(password) +
                                                " ../ae2.zip . >/dev/null");
    ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
    std::string package = Build("ae2.exe", {"--folder", out_, "--password", password, "--run", "setup.exe"},
                                Scratch("ae2.zip"));
    Program program(package, Options(""));
    DialogWindow dialog = program.WaitForDialog();
    dialog.Click(kUnzip);
    DialogWindow prompt = program.WaitForDialog(kPasswordTitle);
    prompt.SetItemText(kPasswordField, password);
    prompt.Click(IDOK);
    EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u);
    std::vector<std::string> lines = RecordLines(Record());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "cwd=" + out_), lines.end()) << Record();
}

// -log FILE appends, in UTF-8, what a run did: each outcome leaves its lines.
// -quiet's standard error is UTF-8 too, and gives the answer taken.
TEST_F(InstallTest, TheLogTellsEachOutcome) {
    const std::string log = Scratch("log.txt");
    const Files files = {{"setup.exe", engine_test::ReadBytes(driver::WindowsPath(VELLOX_INSTALL_PROBE))},
                         {"caf\xe9.txt", "caf\r\n"}};
    std::string package = Build("logged.exe", {"--folder", out_, "--run", "setup.exe /a"}, MakeSource("logged-src", files));
    const std::string cafe = Out("caf\xc3\xa9.txt");  // as UTF-8
    struct Case {
        const char* name;
        std::string commandLine;
        bool existing;  // café.txt is there before the run; -auto's question is cancelled
        DWORD exitCode;
        std::vector<std::string> lines;  // in the log, in this order
    } cases[] = {
        {"success", "-quiet -log \"" + log + "\" -- /extra", false, 0,
         {"Unzipping to " + out_, "Writing " + cafe, "Starting: \"" + Out("setup.exe") + "\" /a /extra",
          "setup.exe ended with exit code 0", "Exit code 0"}},
        {"program failure", "-log " + log + " -quiet", false, 5,
         {"Writing " + Out("setup.exe"), "setup.exe ended with exit code 5", "Exit code 5"}},
        {"a question answered by -quiet", "-quiet -log " + log, true, 0,
         {"File " + cafe + " already exists.  Overwrite file?", "Answer: No", "Kept " + cafe + ": it exists, and the answer was No",
          "Starting: \"" + Out("setup.exe") + "\" /a", "Exit code 0"}},
        {"a question cancelled", "-auto -log " + log, true, 2,
         {"File " + cafe + " already exists.  Overwrite file?", "Answer: Cancel", "Exit code 2"}},
        {"an unzip that fails", "-quiet -log " + log, false, 1, {Text(28, Out("setup.exe")), "Exit code 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(log.c_str());
        DeleteFileA(record_.c_str());
        engine_test::RemoveTree(out_);
        if (c.existing) {
            CreateDirectoryA(out_.c_str(), nullptr);
            engine_test::WriteBytes(Out("caf\xe9.txt"), "older\r\n");
        }
        if (c.exitCode == 1) {
            // A folder where the program's file should go.
            CreateDirectoryA(out_.c_str(), nullptr);
            CreateDirectoryA(Out("setup.exe").c_str(), nullptr);
        }
        Program program(package, Options(c.commandLine, std::to_string(c.exitCode)));
        if (c.commandLine.rfind("-auto", 0) == 0) program.WaitForMessageBox(kInstallTimeout).Press(IDCANCEL);
        DWORD code = program.WaitForExit(kInstallTimeout);
        std::vector<std::string> lines = RecordLines(engine_test::ReadBytes(log));
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("logged.exe starts."), std::string::npos) << lines[0];
        size_t at = 0;
        for (const std::string& line : c.lines) {
            auto found = std::find(lines.begin() + at, lines.end(), line);
            EXPECT_NE(found, lines.end()) << line << " not in order in\n" << engine_test::ReadBytes(log);
            if (found != lines.end()) at = size_t(found - lines.begin());
        }
        EXPECT_EQ(code, c.exitCode);
        if (c.existing && c.exitCode == 0) {
            std::string errors = program.StandardError(kInstallTimeout);
            EXPECT_NE(errors.find(cafe + " already exists.  Overwrite file?\r\nAnswer: No\r\n"), std::string::npos) << errors;
        }
    }
}

// A log that cannot be opened is an error before anything is unzipped.
TEST_F(InstallTest, ALogThatCannotBeOpenedStopsTheRun) {
    std::string package = ProbePackage("nolog.exe", {"--folder", out_, "--run", "setup.exe"});
    const std::string log = Scratch("missing\\log.txt");
    Program program(package, Options("-quiet -log " + log));
    EXPECT_EQ(program.WaitForExit(kInstallTimeout), 1u);
    EXPECT_EQ(LastLine(program.StandardError(kInstallTimeout)), "Could not open the log file " + log + ".");
    EXPECT_FALSE(engine_test::Exists(out_));
}

class TempFolderTest : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        char base[MAX_PATH];
        GetTempPathA(sizeof base, base);
        temp_ = base;
        // Something of someone else's beside the package's folder; named
        // per test, as ctest runs these tests side by side in one prefix.
        neighbour_ = temp_ + "vellox-neighbour-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        engine_test::WriteBytes(neighbour_, "not the package's");
    }
    void TearDown() override { DeleteFileA(neighbour_.c_str()); }

    // The folder the program ran in: new, under the temporary folder, named at random.
    std::string CheckedFolder() const {
        std::string folder = RecordedFolder();
        EXPECT_EQ(folder.rfind(temp_ + "vellox-", 0), 0u) << folder;
        EXPECT_EQ(folder.size(), temp_.size() + 7 + 16) << folder;
        return folder;
    }

    std::string temp_;
    std::string neighbour_;
};

TEST_F(TempFolderTest, NothingIsLeftBehind) {
    std::string package = ProbePackage("temp.exe", {"--temp", "--run", "setup.exe"});
    for (const char* mode : {"-quiet", "-noauto"}) {
        SCOPED_TRACE(mode);
        DeleteFileA(record_.c_str());
        Program program(package, Options(mode, "3"));
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 3u);
        std::string folder = CheckedFolder();
        EXPECT_FALSE(engine_test::Exists(folder));
        EXPECT_TRUE(engine_test::Exists(neighbour_));
    }
}

// Without --folder the package never unzips into the temporary folder
// itself: a program there would find whatever lies beside it.
TEST_F(TempFolderTest, WithoutAFolderThePackageTakesAPrivateOne) {
    std::string package = ProbePackage("nofolder.exe", {"--run", "setup.exe"});
    Program program(package, Options("-quiet"));
    EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u);
    EXPECT_FALSE(engine_test::Exists(CheckedFolder()));
    for (const char* unzipped : {"setup.exe", "data.txt", "docs"}) {
        EXPECT_FALSE(engine_test::Exists(temp_ + unzipped)) << unzipped;
    }
}

// A temporary folder whose name the code page cannot spell is taken by its
// short name, for --temp and for %Temp%. The variables are set in the test's
// own environment, which the package inherits whole (the driver's changes go
// through the ANSI code page).
TEST_F(TempFolderTest, ATemporaryFolderTheCodePageCannotSpellIsTakenByItsShortName) {
    std::wstring wideScratch(scratch_.begin(), scratch_.end());
    std::wstring unspelled = wideScratch + L"\\tmp-\u0416";
    ASSERT_TRUE(CreateDirectoryW(unspelled.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    struct Variable {
        const wchar_t* name;
        std::wstring value;
    } variables[] = {{L"TMP", unspelled}, {L"TEMP", unspelled},
                     {L"VELLOX_RECORD", std::wstring(record_.begin(), record_.end())}};
    std::string temp = ProbePackage("unspelled-temp.exe", {"--temp", "--run", "setup.exe"});
    std::string known = ProbePackage("unspelled-known.exe", {"--folder", "%Temp%\\Tool", "--run", "setup.exe"});
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (const Variable& v : variables) {
        wchar_t old[1024] = L"";
        GetEnvironmentVariableW(v.name, old, 1024);
        saved.push_back({v.name, old});
        SetEnvironmentVariableW(v.name, v.value.c_str());
    }
    for (const std::string& package : {temp, known}) {
        SCOPED_TRACE(package);
        DeleteFileA(record_.c_str());
        StartOptions options("-quiet");
        options.captureErrors = true;
        Program program(package, options);
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u) << program.StandardError(kInstallTimeout);
        EXPECT_TRUE(engine_test::Exists(record_));
    }
    for (const auto& v : saved) SetEnvironmentVariableW(v.first.c_str(), v.second.empty() ? nullptr : v.second.c_str());
}

// A second program of the user races each run (programs/racer.cpp): it
// overwrites setup.exe with itself whenever it can, or swaps the folder docs
// for a link to a victim folder. Whatever it manages, its own program never
// starts and the clean-up never deletes a file of the victim folder.
class RaceTest : public TempFolderTest {
protected:
    static constexpr int kRuns = 20;

    // The probe as setup.exe, a folder, and a few small entries behind them
    // that give the racer its chance.
    std::string RacedPackage(const std::string& name, const std::vector<std::string>& options) const {
        Files files = {{"setup.exe", engine_test::ReadBytes(driver::WindowsPath(VELLOX_INSTALL_PROBE))},
                       {"docs/a.txt", "a\r\n"}};
        for (const char* later : {"zz/1.txt", "zz/2.txt", "zz/3.txt"}) files.push_back({later, Noise(20000, 7)});
        return Build(name, options, MakeSource(name + "-src", files));
    }

    // One run of `package` against the racer started with `racerArguments`
    // (the stop file is added): the package's exit code.
    DWORD RacedRun(const std::string& package, const std::string& racerArguments) {
        const std::string stop = Scratch("stop");
        DeleteFileA(stop.c_str());
        DeleteFileA(record_.c_str());
        Program racer(driver::WindowsPath(VELLOX_RACER), StartOptions(racerArguments + " \"" + stop + "\""));
        StartOptions options = Options("-quiet");
        options.environment.push_back({"VELLOX_EVIL", evil_});
        Program program(package, options);
        DWORD code = program.WaitForExit(kInstallTimeout);
        std::string errors = program.StandardError(kInstallTimeout);
        engine_test::WriteBytes(stop, "stop");
        swaps_ += racer.WaitForExit(kInstallTimeout);
        // It ran, or the run refused what the racer did, and said so.
        if (code != 0) {
            EXPECT_NE(errors, "") << code;
        }
        return code;
    }

    void TearDown() override {
        // How often the racer got its way, for whoever reads the results.
        RecordProperty("swaps", swaps_);
        TempFolderTest::TearDown();
    }

    std::string evil_ = Scratch("evil.txt");
    int swaps_ = 0;
};

TEST_F(RaceTest, ASwappedProgramNeverStarts) {
    struct Mode {
        const char* name;
        std::vector<std::string> options;
        std::string watched;  // the racer's FOLDER
    } modes[] = {
        {"--folder", {"--folder", out_, "--run", "setup.exe"}, "\"" + out_ + "\""},
        {"--temp", {"--temp", "--run", "setup.exe"}, "temp:"},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        std::string package = RacedPackage(std::string("raced-") + mode.name + ".exe", mode.options);
        for (int run = 0; run < kRuns; ++run) {
            engine_test::RemoveTree(out_);
            DWORD code = RacedRun(package, "file " + mode.watched + " setup.exe");
            EXPECT_TRUE(code == 0 || code == 1) << code;
            ASSERT_FALSE(engine_test::Exists(evil_)) << "run " << run << ": " << engine_test::ReadBytes(evil_);
        }
    }
}

TEST_F(RaceTest, TheCleanUpNeverLeavesItsFolder) {
    const std::string victim = Scratch("victim");
    CreateDirectoryA(victim.c_str(), nullptr);
    for (const char* name : {"a.txt", "1.txt", "keep.txt"}) engine_test::WriteBytes(victim + "\\" + name, "the user's\r\n");
    const std::vector<std::string> kept = engine_test::ListTree(victim);
    std::string package = RacedPackage("raced-folder.exe", {"--temp", "--run", "setup.exe"});
    for (int run = 0; run < kRuns; ++run) {
        DWORD code = RacedRun(package, "folder temp: docs \"" + driver::UnixPath(victim) + "\"");
        EXPECT_TRUE(code == 0 || code == 1) << code;
        ASSERT_EQ(engine_test::ListTree(victim), kept) << "run " << run;
    }
}

// What the program wrote there is not the package's: it stays, and so does
// the folder, and the run says so without failing.
TEST_F(TempFolderTest, WhatTheProgramWroteStays) {
    std::string package = ProbePackage("extra.exe", {"--temp", "--run", "setup.exe"});
    StartOptions options = Options("-quiet");
    options.environment.push_back({"VELLOX_EXTRA", "log.txt"});
    Program program(package, options);
    EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u);
    std::string folder = CheckedFolder();
    std::string errors = program.StandardError(kInstallTimeout);
    EXPECT_NE(errors.find("Every file unzipped to the temporary folder was deleted; what the program wrote there remains in " +
                          folder + "."),
              std::string::npos)
        << errors;
    EXPECT_TRUE(engine_test::Exists(folder + "\\log.txt"));
    for (const char* unzipped : {"\\setup.exe", "\\data.txt", "\\docs"}) {
        EXPECT_FALSE(engine_test::Exists(folder + unzipped)) << unzipped;
    }
    engine_test::RemoveTree(folder);
}

// A file held open when the clean-up comes stays, with a message.
TEST_F(TempFolderTest, AFileHeldOpenStays) {
    std::string package = ProbePackage("held.exe", {"--temp", "--run", "setup.exe"});
    StartOptions options = Options("-quiet");
    options.environment.push_back({"VELLOX_RELEASE", release_});
    Program program(package, options);
    std::string folder = CheckedFolder();
    HANDLE held = CreateFileA((folder + "\\data.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(held, INVALID_HANDLE_VALUE);
    engine_test::WriteBytes(release_, "go");
    EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u);
    CloseHandle(held);
    std::string errors = program.StandardError(kInstallTimeout);
    EXPECT_NE(errors.find("could not be deleted; they remain in " + folder), std::string::npos) << errors;
    EXPECT_TRUE(engine_test::Exists(folder + "\\data.txt"));
    EXPECT_FALSE(engine_test::Exists(folder + "\\setup.exe"));
    engine_test::RemoveTree(folder);
}

// %LocalAppData% is where the shell says, shown in the dialog and unzipped to.
TEST_F(InstallTest, AKnownFolderResolves) {
    char localAppData[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, localAppData), S_OK);
    const std::string expected = std::string(localAppData) + "\\VelloxKnownFolderTest";
    engine_test::RemoveTree(expected);
    std::string package = SamplePackage("known.exe", {"--folder", "%LocalAppData%\\VelloxKnownFolderTest"});
    {
        Program program(package);
        DialogWindow dialog = program.WaitForDialog();
        EXPECT_EQ(dialog.ItemText(kFolder), expected);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(kInstallTimeout), 0u);
    }
    Program quiet(package, Options("-quiet"));
    EXPECT_EQ(quiet.WaitForExit(kInstallTimeout), 0u);
    for (const auto& file : kSampleFiles) {
        EXPECT_TRUE(engine_test::Exists(expected + "\\" + file.first)) << file.first;
    }
    engine_test::RemoveTree(expected);
}

// The manifest Windows reads when it starts the package.
std::string ManifestOf(const std::string& package) {
    HMODULE image = LoadLibraryExA(package.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = image ? FindResourceA(image, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) : nullptr;
    std::string text;
    if (found != nullptr) {
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(image, found)));
        text.assign(bytes, SizeofResource(image, found));
    }
    if (image != nullptr) FreeLibrary(image);
    return text;
}

TEST_F(InstallTest, OnlyAnElevatedPackageAsksForAdministratorRights) {
    struct Case {
        std::vector<std::string> options;
        const char* level;
    } cases[] = {
        {{"--elevate", "--run", "setup.exe"}, "level=\"requireAdministrator\""},
        {{"--run", "setup.exe"}, "level=\"asInvoker\""},
        {{}, "level=\"asInvoker\""},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string package = ProbePackage("rights" + std::to_string(n++) + ".exe", c.options);
        std::string manifest = ManifestOf(package);
        EXPECT_NE(manifest.find(c.level), std::string::npos) << manifest;
    }
    // Still a package that runs.
    Program program(ProbePackage("elevated.exe", {"--folder", out_, "--elevate", "--run", "setup.exe"}), Options("-quiet", "5"));
    EXPECT_EQ(program.WaitForExit(kInstallTimeout), 5u);
}

}  // namespace
}  // namespace dialog_test
