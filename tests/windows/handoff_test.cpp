// Run Vellox: the archiver registered under HKEY_CLASSES_ROOT
// "vellox\shell\open\command" is started on the package. A recorder program
// stands in for the archiver and writes down the command line it was given.
// The registry is the prefix's: these tests hold a lock on it (CMake).
#include <optional>
#include <string>
#include <vector>

#include "handoff/full_archiver.h"
#include "startup/header.h"
#include "startup/state.h"
#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/driver/window_access.h"

namespace dialog_test {
namespace {

using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;
using driver::StartOptions;

const char kCommandKey[] = "vellox\\shell\\open\\command";

void Register(const std::string& value) {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "vellox");
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, kCommandKey, REG_SZ, value.c_str(), static_cast<DWORD>(value.size())),
              ERROR_SUCCESS);
}

void Unregister() {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "vellox");
}

class HandoffTest : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        recorder_ = driver::WindowsPath(VELLOX_RECORDER);
        record_ = Scratch("record.txt");
        // A copy where archivers live, under a folder name with a blank.
        CreateDirectoryA(kSpacedFolder, nullptr);
        spacedRecorder_ = std::string(kSpacedFolder) + "\\recorder.exe";
        ASSERT_TRUE(CopyFileA(recorder_.c_str(), spacedRecorder_.c_str(), FALSE));
    }

    void TearDown() override {
        Unregister();
        engine_test::RemoveTree(kSpacedFolder);
    }

    static constexpr const char* kSpacedFolder = "C:\\Program Files\\Vellox Recorder";

    // The recorded command line; empty when nothing was started in time.
    std::string WaitForRecord() const {
        driver::PollUntil(driver::kDefaultTimeout, [&] { return engine_test::Exists(record_); });
        return engine_test::ReadBytes(record_);
    }

    StartOptions RecordingOptions() const {
        StartOptions options;
        options.environment = {{"VELLOX_RECORD", record_}};
        return options;
    }

    std::string recorder_;
    std::string spacedRecorder_;
    std::string record_;
};

TEST_F(HandoffTest, RegisteredProgramGetsTheQuotedPackagePath) {
    std::string package = SamplePackage("handed.exe");
    const std::string quoted = "\"" + package + "\"";
    struct Case {
        std::string registered;
        std::string started;
    } cases[] = {
        {recorder_ + " %1", recorder_ + " " + quoted},
        {recorder_ + " \"%1\" /open", recorder_ + " " + quoted},
        {"\"" + spacedRecorder_ + "\" \"%1\"", "\"" + spacedRecorder_ + "\" " + quoted},
        {recorder_, recorder_ + " " + quoted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registered);
        Register(c.registered);
        DeleteFileA(record_.c_str());
        Program program(package, RecordingOptions());
        DialogWindow dialog = program.WaitForDialog();
        dialog.Click(kRunArchiver);
        EXPECT_EQ(program.WaitForExit(), 0u);
        EXPECT_EQ(WaitForRecord(), c.started);
    }
}

// String 27, nothing started, and the dialog stays open.
TEST_F(HandoffTest, ArchiverNotFound) {
    std::string package = SamplePackage("unhanded.exe");
    // A program name that, with a blank and the quoted package path, makes a
    // line of 264 characters: one more than the buffer holds.
    std::string program = "C:\\" + std::string(261 - package.size() - 3, 'x');
    ASSERT_EQ(program.size() + 1 + package.size() + 2, 264u);
    struct Case {
        const char* what;
        std::optional<std::string> registered;  // none: nothing registered
    } cases[] = {
        {"nothing registered", std::nullopt},
        {"an empty value", ""},
        {"a command line too long", program + " %1"},
        {"a quote never closed", "\"" + recorder_ + " %1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.registered) {
            Register(*c.registered);
        } else {
            Unregister();
        }
        DeleteFileA(record_.c_str());
        Program program(package, RecordingOptions());
        DialogWindow dialog = program.WaitForDialog();
        dialog.Click(kRunArchiver);
        MessageBoxWindow box = program.WaitForMessageBox();
        ExpectBox(box, Text(27));
        EXPECT_EQ(box.ButtonIds(), std::vector<int>{IDOK});
        box.Press(IDOK);
        EXPECT_TRUE(dialog.IsOpen());
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
        EXPECT_FALSE(engine_test::Exists(record_));
    }
}

// A registered program that cannot be started: string 14 with the start's
// error code and the command line, owned by the dialog, which stays open.
TEST_F(HandoffTest, ProgramThatCannotBeStarted) {
    std::string package = SamplePackage("unstarted.exe");
    const std::string quoted = "\"" + package + "\"";
    struct Case {
        const char* what;
        std::string registered;
        std::string started;
        int code;  // WinExec's: the file, or its path, is not found
    } cases[] = {
        {"a missing program", "C:\\nowhere\\archiver.exe %1", "C:\\nowhere\\archiver.exe " + quoted, 2},
        {"an unquoted path with a blank", spacedRecorder_ + " %1", "C:\\Program " + quoted, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Register(c.registered);
        DeleteFileA(record_.c_str());
        Program program(package, RecordingOptions());
        DialogWindow dialog = program.WaitForDialog();
        dialog.Click(kRunArchiver);
        MessageBoxWindow box = program.WaitForMessageBox();
        EXPECT_EQ(box.caption, kProgramTitle);
        EXPECT_EQ(box.text, "Error " + std::to_string(c.code) + " running command " + c.started);
        EXPECT_EQ(box.owner, dialog.Handle());
        EXPECT_EQ(box.ButtonIds(), std::vector<int>{IDOK});
        box.Press(IDOK);
        EXPECT_TRUE(dialog.IsOpen());
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
        EXPECT_FALSE(engine_test::Exists(record_));
    }
}

// The boundary of the 264-character command line: 263 characters fit.
TEST_F(HandoffTest, LongestCommandLineThatFitsIsStarted) {
    std::string package = SamplePackage("edge.exe");
    const std::string quoted = "\"" + package + "\"";
    // The recorder under a folder name that pads the line to 263 characters.
    size_t padding = 263 - (quoted.size() + 1) - (Scratch("").size() + std::string("\\recorder.exe").size());
    std::string folder = Scratch(std::string(padding, 'p'));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    std::string program = folder + "\\recorder.exe";
    ASSERT_TRUE(CopyFileA(recorder_.c_str(), program.c_str(), FALSE));
    ASSERT_EQ(program.size() + 1 + quoted.size(), 263u);
    Register(program + " %1");
    Program started(package, RecordingOptions());
    started.WaitForDialog().Click(kRunArchiver);
    EXPECT_EQ(started.WaitForExit(), 0u);
    EXPECT_EQ(WaitForRecord(), program + " " + quoted);
}

// Shift held down while the button is pressed: string 27 even though an
// archiver is registered. The key state is shared with the dialog's thread.
TEST_F(HandoffTest, ShiftHeldDownShowsArchiverNotFound) {
    Register(recorder_ + " %1");
    Program program(SamplePackage("shifted.exe"), RecordingOptions());
    DialogWindow dialog = program.WaitForDialog();
    DWORD dialogThread = GetWindowThreadProcessId(dialog.Handle(), nullptr);
    ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), dialogThread, TRUE));
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0x80;
    SetKeyboardState(keys);
    dialog.Click(kRunArchiver);
    MessageBoxWindow box = program.WaitForMessageBox();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
    AttachThreadInput(GetCurrentThreadId(), dialogThread, FALSE);
    ExpectBox(box, Text(27));
    box.Press(IDOK);
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_FALSE(engine_test::Exists(record_));
}

// A spanned set is read from its ".zip" volume files unless all of them are
// named ".exe"; the archiver is handed the name it would find. No spanned
// package can be built here, so the hand-off runs in this process.
TEST_F(HandoffTest, SpannedPackagesAreHandedTheirVolumeName) {
    Register(recorder_ + " %1");
    SetEnvironmentVariableA("VELLOX_RECORD", record_.c_str());
    struct Case {
        uint32_t flags;
        std::string started;
    } cases[] = {
        {SFX_SPANNED, "\"C:\\sets\\disk set.zip\""},
        {SFX_SPANNED | SFX_ALL_VOLUMES_EXE, "\"C:\\sets\\disk set.exe\""},
        {0, "\"C:\\sets\\disk set.exe\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DeleteFileA(record_.c_str());
        lstrcpyA(packagePath, "C:\\sets\\disk set.exe");
        sfxHeader.flags = c.flags;
        EXPECT_TRUE(RunFullArchiver());
        EXPECT_EQ(WaitForRecord(), recorder_ + " " + c.started);
    }
    sfxHeader.flags = 0;
    SetEnvironmentVariableA("VELLOX_RECORD", nullptr);
}

}  // namespace
}  // namespace dialog_test
