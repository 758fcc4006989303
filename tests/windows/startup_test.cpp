// Start-up through the real program: a package built by vellox-sfx, perhaps
// damaged on purpose, started as a person would start it.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "package_file.h"
#include "tests/driver/host_bridge.h"
#include "tests/driver/ui_driver.h"

namespace {

using driver::BoxIcon;

const char kTitle[] = "Vellox Self-Extractor";
const char kHeaderCorrupt[] =
    "Vellox Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   "
    "If you downloaded this file, try downloading again.";
const char kIncomplete[] = "This is an incomplete self-extractor;\nplease re-create the file and try again.";

// Builds the sample folder into a package in the test's scratch folder.
std::string BuildSample(std::vector<std::string> options) {
    std::string package = driver::ScratchFolder() + "\\sample.exe";
    options.insert(options.begin(), {"-o", driver::UnixPath(package)});
    options.push_back(VELLOX_SAMPLE);
    driver::HostResult built = driver::BuildPackage(options);
    EXPECT_EQ(built.exitCode, 0) << built.output;
    return package;
}

void FlipByte(PackageFile& package, size_t offset) {
    package.At(offset) ^= 0x5A;
}

struct Expected {
    bool dialog;       // the main dialog opens (and is then closed)
    std::string text;  // otherwise: the one box shown, answered with OK
    BoxIcon icon;
};

const Expected kReachesDialog = {true, "", BoxIcon::None};

Expected Box(const std::string& text, BoxIcon icon) {
    return {false, text, icon};
}

// Starts the package and checks the first thing a person sees; the program
// must then end with exit code 0, or 1 after an error box, which at start-up
// is always a fatal error.
void ExpectStart(const std::string& package, const std::string& arguments, const Expected& expected,
                 const std::string& name) {
    SCOPED_TRACE(name);
    driver::Program program(package, driver::StartOptions(arguments));
    if (expected.dialog) {
        driver::DialogWindow dialog = program.WaitForDialog();
        dialog.PostCommand(IDCANCEL);
    } else {
        driver::MessageBoxWindow box = program.WaitForMessageBox();
        EXPECT_EQ(box.caption, kTitle);
        EXPECT_EQ(box.text, expected.text);
        EXPECT_EQ(box.icon, expected.icon);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.ButtonIds(), std::vector<int>{IDOK});
        box.Press(IDOK);
    }
    EXPECT_EQ(program.WaitForExit(), expected.icon == BoxIcon::Error ? 1u : 0u);
}

struct Case {
    const char* name;
    std::vector<std::string> options;
    std::function<void(PackageFile&)> change;
    std::string arguments;
    Expected expected;
};

void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string package = BuildSample(c.options);
        if (c.change) {
            PackageFile file(package);
            c.change(file);
            file.Save();
        }
        ExpectStart(package, c.arguments, c.expected, c.name);
    }
}

TEST(StartUp, SelfCheckOutcomes) {
    auto dosStub = [](PackageFile& p) { FlipByte(p, 0x50); };
    auto peHeader = [](PackageFile& p) { FlipByte(p, p.PeOffset() + 8); };  // the time stamp
    auto section = [](PackageFile& p) { FlipByte(p, p.SectionPaddingOffset()); };
    auto commandBlock = [](PackageFile& p) { FlipByte(p, p.Header().commandBlockOffset + 1); };
    RunCases({
        {"intact", {}, nullptr, "", kReachesDialog},
        {"a byte of a section", {}, section, "", Box(kHeaderCorrupt, BoxIcon::Error)},
        {"a byte of the command block", {}, commandBlock, "", Box(kHeaderCorrupt, BoxIcon::Error)},
        {"a byte of the DOS stub", {}, dosStub, "", Box(kHeaderCorrupt, BoxIcon::Error)},
        {"a byte of the PE header", {}, peHeader, "", Box(kHeaderCorrupt, BoxIcon::Error)},
        {"DOS stub, headers skipped", {"--skip-pe-headers"}, dosStub, "", kReachesDialog},
        {"PE header, headers skipped", {"--skip-pe-headers"}, peHeader, "", kReachesDialog},
        {"a section, headers skipped", {"--skip-pe-headers"}, section, "", Box(kHeaderCorrupt, BoxIcon::Error)},
        {"a section without a self-check", {"--no-crc"}, section, "", kReachesDialog},
    });
}

TEST(StartUp, DamageBeyondTheStubPart) {
    RunCases({
        {"cut before the end record", {},
         [](PackageFile& p) { p.Truncate(p.Header().endRecordOffset + 2); }, "",
         Box(kDamaged, BoxIcon::Error)},
        {"the entry point changed", {"--no-crc"},
         [](PackageFile& p) {
             SfxHeader header = p.Header();
             header.entryPoint += 0x10;
             p.SetHeader(header);
         },
         "", Box(kDamaged, BoxIcon::Error)},
        {"the entry point changed, self-check recomputed", {},
         [](PackageFile& p) {
             SfxHeader header = p.Header();
             header.entryPoint ^= 0x100;
             p.SetHeader(header);
             p.RecomputeStubCrc();
         },
         "", Box(kDamaged, BoxIcon::Error)},
        {"no complete marker", {},
         [](PackageFile& p) {
             SfxHeader header = p.Header();
             header.completeMarker = 0;
             p.SetHeader(header);
             p.RecomputeStubCrc();
         },
         "", Box(kIncomplete, BoxIcon::Error)},
    });
}

TEST(StartUp, InfoOption) {
    const std::string info = "-win32 -le -overwrite";
    auto incomplete = [](PackageFile& p) {
        SfxHeader header = p.Header();
        header.completeMarker = 0;
        p.SetHeader(header);
        p.RecomputeStubCrc();
    };
    auto damaged = [](PackageFile& p) { FlipByte(p, p.SectionPaddingOffset()); };
    auto noCommandBlock = [](PackageFile& p) {
        SfxHeader header = p.Header();
        header.commandBlockOffset = 0;
        p.SetHeader(header);
        p.RecomputeStubCrc();
    };
    RunCases({
        {"exact", {"--info", info}, nullptr, "-info", Box(info, BoxIcon::None)},
        {"inside a word", {"--info", info}, nullptr, "x-infox", Box(info, BoxIcon::None)},
        {"after other options", {"--info", info}, nullptr, "-auto C:\\x -info", Box(info, BoxIcon::None)},
        {"upper case is no option", {"--info", info}, nullptr, "-INFO", kReachesDialog},
        {"an incomplete package still answers", {"--info", info}, incomplete, "-info", Box(info, BoxIcon::None)},
        {"a damaged package reports its damage", {"--info", info}, damaged, "-info",
         Box(kHeaderCorrupt, BoxIcon::Error)},
        {"no command block: an empty text", {"--info", info}, noCommandBlock, "-info", Box("", BoxIcon::None)},
        {"no command block: the dialog", {}, noCommandBlock, "", kReachesDialog},
    });
}

// The start-up message: its caption, its buttons, and which answers go on.
TEST(StartUp, StartupMessage) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string caption;
        std::vector<int> buttons;
        int answer;
        bool dialogFollows;
        uint32_t clearedFlags;  // flags taken out of the built package
    } cases[] = {
        {"plain", {}, kTitle, {IDOK}, IDOK, true, 0},
        {"custom title", {"--title", "Acme Tools"}, "Acme Tools", {IDOK}, IDOK, true, 0},
        {"custom title flag with an empty title", {"--title", ""}, kTitle, {IDOK}, IDOK, true, 0},
        {"OK/Cancel alone is a plain box", {"--okcancel"}, kTitle, {IDOK}, IDOK, true, SFX_STARTUP_QUESTION},
        {"question, Yes", {"--question"}, kTitle, {IDYES, IDNO}, IDYES, true, 0},
        {"question, No", {"--question"}, kTitle, {IDYES, IDNO}, IDNO, false, 0},
        {"OK/Cancel question, OK", {"--okcancel"}, kTitle, {IDOK, IDCANCEL}, IDOK, true, 0},
        {"OK/Cancel question, Cancel", {"--okcancel"}, kTitle, {IDOK, IDCANCEL}, IDCANCEL, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--message", "Welcome to the sample.\nUnzip it?"});
        std::string package = BuildSample(options);
        if (c.clearedFlags != 0) {
            PackageFile file(package);
            SfxHeader header = file.Header();
            header.flags &= ~c.clearedFlags;
            file.SetHeader(header);
            file.RecomputeStubCrc();
            file.Save();
        }
        driver::Program program(package);
        driver::MessageBoxWindow box = program.WaitForMessageBox();
        EXPECT_EQ(box.caption, c.caption);
        EXPECT_EQ(box.text, "Welcome to the sample.\nUnzip it?");
        EXPECT_EQ(box.icon, BoxIcon::None);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.ButtonIds(), c.buttons);
        box.Press(c.answer);
        if (c.dialogFollows) {
            program.WaitForDialog().PostCommand(IDCANCEL);
        }
        // Closed without a run: 0; the person declined: 2.
        EXPECT_EQ(program.WaitForExit(), c.dialogFollows ? 0u : 2u);
    }
}

// Started with -quiet, start-up's errors show no window: each writes its
// caption and text to standard error, one line each, and ends the program
// with exit code 1.
TEST(StartUp, QuietErrors) {
    struct Case {
        const char* name;
        std::function<void(PackageFile&)> change;
        std::string arguments;
        std::string text;
    } cases[] = {
        {"damaged", [](PackageFile& p) { FlipByte(p, p.SectionPaddingOffset()); }, "-quiet", kHeaderCorrupt},
        {"incomplete",
         [](PackageFile& p) {
             SfxHeader header = p.Header();
             header.completeMarker = 0;
             p.SetHeader(header);
             p.RecomputeStubCrc();
         },
         "/QUIET", "This is an incomplete self-extractor; please re-create the file and try again."},
        {"a folder argument longer than a path", nullptr, "-quiet C:\\" + std::string(300, 'x'),
         "Error in folder name specfied on the command line."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string package = BuildSample({});
        if (c.change) {
            PackageFile file(package);
            c.change(file);
            file.Save();
        }
        driver::StartOptions options(c.arguments);
        options.captureErrors = true;
        driver::Program program(package, options);
        driver::VisibilityWatch watch(program.Id());
        EXPECT_EQ(program.WaitForExit(), 1u);
        EXPECT_EQ(watch.Finish(), std::vector<std::string>{});
        EXPECT_EQ(program.StandardError(), std::string(kTitle) + "\r\n" + c.text + "\r\n");
    }
}

}  // namespace
