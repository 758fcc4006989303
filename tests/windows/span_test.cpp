// Spanned sets through the real program: built by vellox-sfx as disk
// folders, started from drive A: of the drive bench, and driven through the
// disk prompts by changing the disk in the drive the way a person would.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/common/engine_fixture.h"
#include "tests/common/span_fixture.h"
#include "tests/driver/drive_bench.h"
#include "tests/driver/ui_driver.h"

namespace dialog_test {
namespace {

using driver::BoxIcon;
using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;

const char kHeaderCorrupt[] =
    "Vellox Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const std::string kLocalSignature = engine_test::Signature(ZIP_LOCAL_SIGNATURE);
const std::string kSpanningMarker = engine_test::Signature(ZIP_SPANNED_MARKER);
const std::vector<int> kLabelPromptButtons = {IDABORT, IDRETRY, IDIGNORE};

class SpanRunTest : public SpanTest {
protected:
    // A copy of a disk's files in a folder of its own, with the given label.
    std::string CopyDisk(const std::string& name, const std::vector<std::pair<int, std::string>>& files,
                         const std::string& label) const {
        std::string folder = Scratch(name);
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const auto& [disk, file] : files) {
            EXPECT_TRUE(CopyFileA((Disk(disk) + "\\" + file).c_str(), (folder + "\\" + file).c_str(), FALSE)) << file;
        }
        driver::SetDiskLabel(folder, label);
        return folder;
    }

    // Disk 1 in the drive, so start-up asks nothing; Unzip through all three
    // disks, then Close: every entry unzipped.
    void UnzipWholeSet(const std::vector<SourceEntry>& entries, const std::string& password = "") {
        Program program = StartFromDiskOne();
        DialogWindow dialog = program.WaitForDialog();
        UnzipThroughAllDisks(program, dialog, 3, entries.size(), password);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
        ExpectUnzipped(entries);
    }

    // The rest of a run that has reached the prompt for disk 3.
    void FinishFromDiskThree(const Program& program, const Layout& layout) {
        MessageBoxWindow prompt = WaitForDiskPrompt(program, 3);
        driver::InsertDisk(Disk(3));
        prompt.Press(IDOK);
        ExpectSuccess(program, layout);
    }

    // The success message, the dialog closed, every entry unzipped.
    void ExpectSuccess(const Program& program, const Layout& layout) {
        MessageBoxWindow done = program.WaitForMessageBox();
        ExpectBox(done, Text(21, std::to_string(layout.entries.size())));
        done.Press(IDOK);
        program.WaitForDialog().Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
        ExpectUnzipped(layout.entries);
    }
};

TEST_F(SpanRunTest, EveryVolumeEndCrossedByEntryData) {
    Layout layout = BuildCrossingSet();
    EXPECT_EQ(VolumeStart(1, "setup.ZIP"), kSpanningMarker);
    EXPECT_NE(VolumeStart(2, "setup.ZIP"), kLocalSignature);
    EXPECT_NE(VolumeStart(3, "setup.ZIP"), kLocalSignature);
    UnzipWholeSet(layout.entries);
}

TEST_F(SpanRunTest, EntryEndingExactlyAtAVolumeEnd) {
    Layout layout = ExactLayout(PackageFileSize({}));
    ASSERT_EQ(BuildSet(layout.diskSize, {}, MakeZipSource("src.zip", layout.entries)), 3);
    uint64_t packageSize = engine_test::ReadBytes(Disk(1) + "\\setup.EXE").size();
    EXPECT_EQ(packageSize + engine_test::ReadBytes(Disk(1) + "\\setup.ZIP").size(), layout.diskSize);
    EXPECT_EQ(VolumeStart(2, "setup.ZIP"), kLocalSignature);
    EXPECT_EQ(engine_test::ReadBytes(Disk(2) + "\\setup.ZIP").size(), layout.diskSize);
    EXPECT_NE(VolumeStart(3, "setup.ZIP"), kLocalSignature);
    UnzipWholeSet(layout.entries);
}

// Disk 1's part of the archive lies in the package itself and every later
// volume is named .EXE.
TEST_F(SpanRunTest, AllVolumesNamedExe) {
    Layout layout = BuildCrossingSet({"--all-volumes-exe"});
    for (int disk = 1; disk <= 3; ++disk) {
        EXPECT_TRUE(engine_test::Exists(Disk(disk) + "\\setup.EXE")) << disk;
        EXPECT_FALSE(engine_test::Exists(Disk(disk) + "\\setup.ZIP")) << disk;
    }
    UnzipWholeSet(layout.entries);
}

// The password dialog comes first; every entry is decrypted across the disks.
// c.bin is as large as a disk, so the set takes three whatever the stub's size.
TEST_F(SpanRunTest, EncryptedSet) {
    const std::string password = "spanned secret";
    uint64_t diskSize = PackageFileSize({"--password", password}) + 40000;
    std::vector<SourceEntry> entries = {{"a.bin", Noise(60000, 11), false},
                                        {"b.txt", engine_test::Pattern(50000, 12), true},
                                        {"c.bin", Noise(static_cast<size_t>(diskSize), 13), false}};
    Files files;
    for (const SourceEntry& entry : entries) {
        files.push_back({entry.name, entry.content});
    }
    ASSERT_EQ(BuildSet(diskSize, {"--password", password}, MakeSource("src", files)), 3);
    UnzipWholeSet(entries, password);
}

// No at the overwrite question for an entry whose data runs onto the next
// disk: the data is passed over through the disks, and the walk goes on at
// the next record on the right disk. c.bin's data is full of bytes that look
// like central directory records at every step of 4.
TEST_F(SpanRunTest, DeclinedEntryWhoseDataCrossesADisk) {
    Layout layout = CrossingLayout(PackageFileSize({}));
    std::string records;
    while (records.size() < layout.entries[1].content.size()) {
        const std::string central = engine_test::Signature(ZIP_CENTRAL_SIGNATURE);
        records += central + central + central + "x";
    }
    layout.entries[1].content = records.substr(0, layout.entries[1].content.size());
    ASSERT_EQ(BuildSet(layout.diskSize, {}, MakeZipSource("src.zip", layout.entries)), 3);
    const std::string older = "older file\r\n";
    for (const char* declined : {"b.txt", "c.bin"}) {
        SCOPED_TRACE(declined);
        engine_test::RemoveTree(out_);
        CreateDirectoryA(out_.c_str(), nullptr);
        engine_test::WriteBytes(Out(declined), older);
        Program program = StartFromDiskOne();
        DialogWindow dialog = program.WaitForDialog();
        dialog.Click(kUnzip);
        int nextDisk = 2;
        for (;;) {
            MessageBoxWindow box = program.WaitForMessageBox();
            if (box.text == Text(16, Out(declined))) {
                box.Press(IDNO);
            } else if (nextDisk <= 3 && box.text == InsertDiskText(nextDisk)) {
                driver::InsertDisk(Disk(nextDisk++));
                box.Press(IDOK);
            } else {
                ExpectBox(box, Text(21, std::to_string(layout.entries.size() - 1)));
                box.Press(IDOK);
                break;
            }
        }
        EXPECT_EQ(nextDisk, 4);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
        for (const SourceEntry& entry : layout.entries) {
            std::string expected = entry.name == declined ? older : entry.content;
            EXPECT_TRUE(engine_test::ReadBytes(Out(entry.name)) == expected) << entry.name << " differs";
        }
        driver::InsertDisk(Disk(1));
    }
}

// Start-up opens the package on disk 1 twice; another disk in the drive makes
// it ask for disk 1, before any dialog exists.
TEST_F(SpanRunTest, StartUpAsksForDiskOne) {
    BuildCrossingSet();
    std::string secondWithPackage = CopyDisk("second", {{1, "setup.EXE"}, {2, "setup.ZIP"}}, "PKBACK# 002");
    std::string unlabelledPackage = CopyDisk("unlabelled", {{1, "setup.EXE"}}, "");
    struct Case {
        const char* name;
        std::string startDisk;
        std::string prompt;
        int answer;
        bool dialogFollows;
    } cases[] = {
        {"disk 2, then disk 1 and OK", secondWithPackage, InsertDiskText(1), IDOK, true},
        {"disk 2, Cancel", secondWithPackage, InsertDiskText(1), IDCANCEL, false},
        {"no label, Abort", unlabelledPackage, WrongLabelText(1), IDABORT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver::InsertDisk(c.startDisk);
        Program program(kSetStartPath);
        MessageBoxWindow prompt = program.WaitForMessageBox();
        ExpectBox(prompt, c.prompt, c.answer == IDABORT ? BoxIcon::Question : BoxIcon::None);
        EXPECT_EQ(prompt.owner, nullptr);
        if (c.dialogFollows) {
            driver::InsertDisk(Disk(1));
        }
        prompt.Press(c.answer);
        if (c.dialogFollows) {
            program.WaitForDialog().Click(kClose);
        }
        // Giving up ends the program at once: no dialog, no further box, and
        // exit code 1, for the disk that did not come.
        EXPECT_EQ(program.WaitForExit(), c.dialogFollows ? 0u : 1u);
    }
}

// A spanned package shows the meter, not the status line, from the start of
// the run: it is there at the first disk prompt. Cancel there, or Abort at
// the label prompt, ends the run with no further box, and the dialog ends.
TEST_F(SpanRunTest, MeterAtOnceAndGivingUpEndsTheRunSilently) {
    BuildCrossingSet();
    for (int answer : {IDCANCEL, IDABORT}) {
        SCOPED_TRACE(answer);
        engine_test::RemoveTree(out_);
        Program program = StartFromDiskOne();
        DialogWindow dialog = program.WaitForDialog();
        dialog.Click(kUnzip);
        MessageBoxWindow prompt = WaitForDiskPrompt(program, 2);
        EXPECT_TRUE(dialog.IsItemVisible(kMeter));
        EXPECT_FALSE(dialog.IsItemVisible(kStatus));
        if (answer == IDABORT) {
            driver::RemoveDisk();
            prompt.Press(IDOK);
            prompt = program.WaitForMessageBox();
            ExpectBox(prompt, WrongLabelText(2), BoxIcon::Question);
            EXPECT_EQ(prompt.ButtonIds(), kLabelPromptButtons);
        }
        prompt.Press(answer);
        EXPECT_EQ(program.WaitForExit(), 1u);
        driver::InsertDisk(Disk(1));
    }
}

// Quiet, no one can change the disk: the first prompt for one ends the run
// with exit code 1, written to standard error, and no window is shown.
TEST_F(SpanRunTest, QuietEndsAtTheFirstDiskChange) {
    BuildCrossingSet();
    engine_test::RemoveTree(out_);
    driver::InsertDisk(Disk(1));
    driver::StartOptions options("-quiet " + out_);
    options.captureErrors = true;
    Program program(kSetStartPath, options);
    driver::VisibilityWatch watch(program.Id());
    EXPECT_EQ(program.WaitForExit(), 1u);
    EXPECT_EQ(watch.Finish(), std::vector<std::string>{});
    EXPECT_EQ(program.StandardError(), std::string(kProgramTitle) + "\r\n" + InsertDiskText(2) + "\r\n");
}

// Retry reads the label again: with no disk it asks once more, with the
// right disk the run goes on.
TEST_F(SpanRunTest, RetryAfterInsertingTheRightDisk) {
    Layout layout = BuildCrossingSet();
    Program program = StartFromDiskOne();
    program.WaitForDialog().Click(kUnzip);
    MessageBoxWindow prompt = WaitForDiskPrompt(program, 2);
    driver::RemoveDisk();
    prompt.Press(IDOK);
    for (bool insert : {false, true}) {
        MessageBoxWindow labelPrompt = program.WaitForMessageBox();
        ExpectBox(labelPrompt, WrongLabelText(2), BoxIcon::Question);
        EXPECT_EQ(labelPrompt.ButtonIds(), kLabelPromptButtons);
        if (insert) {
            driver::InsertDisk(Disk(2));
        }
        labelPrompt.Press(IDRETRY);
    }
    FinishFromDiskThree(program, layout);
}

// Ignore takes a disk without a label as the one asked for; at the next
// volume switch that disk's label is unreadable again.
TEST_F(SpanRunTest, IgnoreAcceptsADiskWithoutLabel) {
    Layout layout = BuildCrossingSet();
    std::string unlabelled = CopyDisk("unlabelled", {{2, "setup.ZIP"}}, "");
    Program program = StartFromDiskOne();
    program.WaitForDialog().Click(kUnzip);
    MessageBoxWindow prompt = WaitForDiskPrompt(program, 2);
    driver::InsertDisk(unlabelled);
    prompt.Press(IDOK);
    MessageBoxWindow labelPrompt = program.WaitForMessageBox();
    ExpectBox(labelPrompt, WrongLabelText(2), BoxIcon::Question);
    labelPrompt.Press(IDIGNORE);
    labelPrompt = program.WaitForMessageBox();
    ExpectBox(labelPrompt, WrongLabelText(3), BoxIcon::Question);
    driver::InsertDisk(Disk(3));
    labelPrompt.Press(IDRETRY);
    ExpectSuccess(program, layout);
}

// OK with the wrong disk in the drive reads its label and asks again.
TEST_F(SpanRunTest, WrongDiskThenOkAsksAgain) {
    Layout layout = BuildCrossingSet();
    Program program = StartFromDiskOne();
    program.WaitForDialog().Click(kUnzip);
    MessageBoxWindow prompt = WaitForDiskPrompt(program, 2);
    driver::InsertDisk(Disk(3));
    prompt.Press(IDOK);
    prompt = WaitForDiskPrompt(program, 2);
    driver::InsertDisk(Disk(2));
    prompt.Press(IDOK);
    FinishFromDiskThree(program, layout);
}

// A disk with the right label but without its volume file: the header-corrupt
// error, and the run ends.
TEST_F(SpanRunTest, DiskWithoutItsVolumeFile) {
    BuildCrossingSet();
    std::string empty = CopyDisk("empty", {}, "PKBACK# 002");
    Program program = StartFromDiskOne();
    program.WaitForDialog().Click(kUnzip);
    MessageBoxWindow prompt = WaitForDiskPrompt(program, 2);
    driver::InsertDisk(empty);
    prompt.Press(IDOK);
    MessageBoxWindow error = program.WaitForMessageBox();
    ExpectBox(error, kHeaderCorrupt, BoxIcon::Error);
    error.Press(IDOK);
    EXPECT_EQ(program.WaitForExit(), 1u);
}

}  // namespace
}  // namespace dialog_test
