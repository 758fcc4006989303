// Start-up through the real program: a package built by vellox-sfx, perhaps
// damaged on purpose, started as a person would start it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/package_file.h"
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
const int kBrowseItem = 115;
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

// The command block is refused rather than read past, and so is a stub part
// that the file does not hold whole, before anything else is shown.
TEST(StartUp, DamagedCommandBlock) {
    // Writes `block` over the command block's place, whose length it keeps,
    // filled up with `fill`.
    auto rewrite = [](const std::string& block, char fill = '\0') {
        return [block, fill](PackageFile& p) {
            SfxHeader header = p.Header();
            size_t length = header.archiveOffset - header.commandBlockOffset;
            ASSERT_LE(block.size(), length);
            std::string whole = block + std::string(length - block.size(), fill);
            for (size_t i = 0; i < length; ++i) p.At(header.commandBlockOffset + i) = whole[i];
            p.RecomputeStubCrc();
        };
    };
    auto longer = [](PackageFile& p) {
        SfxHeader header = p.Header();
        header.commandBlockOffset = header.archiveOffset - (COMMAND_BLOCK_MAX + 1);
        p.SetHeader(header);
        p.RecomputeStubCrc();
    };
    // The stub part's command block, 5 bytes, `from` bytes after the file's end.
    auto movedBlock = [](int from) {
        return [from](PackageFile& p) {
            SfxHeader header = p.Header();
            header.commandBlockOffset = static_cast<uint32_t>(static_cast<int>(p.Size()) + from);
            header.archiveOffset = header.commandBlockOffset + 5;
            p.SetHeader(header);
        };
    };
    const std::vector<std::string> roomy = {"--info", std::string(COMMAND_INFO_MAX, 'i')};
    const Expected corrupt = Box(kHeaderCorrupt, BoxIcon::Error);
    RunCases({
        {"a block longer than 1256 bytes", roomy, longer, "", corrupt},
        {"an unterminated string", roomy, rewrite("", 'x'), "", corrupt},
        {"a folder longer than its place", roomy,
         rewrite(std::string(COMMAND_FOLDER_MAX + 1, 'f') + std::string(5, '\0')), "", corrupt},
        {"a title longer than its place", roomy,
         rewrite(std::string(3, '\0') + std::string(COMMAND_TITLE_MAX + 1, 't') + std::string(2, '\0')), "", corrupt},
        // A file cut inside its last section does not load at all; the
        // header then names a stub part that runs past the end instead.
        {"a command block past the end of the file", {"--no-crc"}, movedBlock(16), "", corrupt},
        {"a command block cut by the end of the file", {"--no-crc"}, movedBlock(-2), "", corrupt},
    });
}

// Wine tells a program the Windows version its AppDefaults key names: a
// Win32s system is refused with string 10; Windows NT 3.51 runs without the
// folder browser; Windows 95 and NT 4.0 have it.
TEST(StartUp, WindowsVersion) {
    struct Case {
        const char* version;
        bool refused;
        bool browse;
    } cases[] = {
        {"win31", true, false},
        {"nt351", false, false},
        {"win95", false, true},
        {"nt40", false, true},
    };
    std::string built = BuildSample({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string name = std::string("version-") + c.version + ".exe";
        std::string package = driver::ScratchFolder() + "\\" + name;
        ASSERT_TRUE(CopyFileA(built.c_str(), package.c_str(), FALSE));
        std::string key = "Software\\Wine\\AppDefaults\\" + name;
        ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), "Version", REG_SZ, c.version,
                                  static_cast<DWORD>(strlen(c.version) + 1)),
                  ERROR_SUCCESS);
        driver::Program program(package);
        if (c.refused) {
            driver::MessageBoxWindow box = program.WaitForMessageBox();
            EXPECT_EQ(box.caption, kTitle);
            EXPECT_EQ(box.text, "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT");
            EXPECT_EQ(box.icon, BoxIcon::None);
            EXPECT_EQ(box.owner, nullptr);
            EXPECT_EQ(box.ButtonIds(), std::vector<int>{IDOK});
            box.Press(IDOK);
        } else {
            driver::DialogWindow dialog = program.WaitForDialog();
            EXPECT_EQ(dialog.HasItem(kBrowseItem), c.browse);
            dialog.PostCommand(IDCANCEL);
        }
        EXPECT_EQ(program.WaitForExit(), c.refused ? 1u : 0u);  // a refusal is a failure to install
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    }
}

// Started by its short 8.3 name, the package shows its long name in the
// dialog's caption.
TEST(StartUp, ShortNameShowsTheLongName) {
    std::string built = BuildSample({});
    std::string package = driver::ScratchFolder() + "\\A Long Package Name.exe";
    ASSERT_TRUE(MoveFileA(built.c_str(), package.c_str()));
    char shortPath[MAX_PATH] = "";
    ASSERT_NE(GetShortPathNameA(package.c_str(), shortPath, sizeof shortPath), 0u);
    std::string shortName = shortPath;
    ASSERT_EQ(shortName.find("A Long Package Name"), std::string::npos) << shortName;
    driver::Program program(shortName);
    driver::DialogWindow dialog = program.WaitForDialog();
    EXPECT_EQ(dialog.Title(), std::string(kTitle) + " - A Long Package Name.exe");
    dialog.PostCommand(IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), 0u);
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
        {"after a quoted AUTO folder", {"--info", info}, nullptr, "-auto \"C:\\x\" -info", Box(info, BoxIcon::None)},
        {"upper case is no option", {"--info", info}, nullptr, "-INFO", kReachesDialog},
        {"an incomplete package still answers", {"--info", info}, incomplete, "-info", Box(info, BoxIcon::None)},
        {"a damaged package reports its damage", {"--info", info}, damaged, "-info",
         Box(kHeaderCorrupt, BoxIcon::Error)},
        {"no command block: an empty text", {"--info", info}, noCommandBlock, "-info", Box("", BoxIcon::None)},
        {"no command block: the dialog", {}, noCommandBlock, "", kReachesDialog},
    });
}

// An unattended install into a folder whose name holds "-info" unzips there:
// the folder that AUTO names is no place for options.
TEST(StartUp, InfoInsideTheAutoFolderIsAName) {
    std::string package = BuildSample({"--info", "the info text"});
    std::string folder = driver::ScratchFolder() + "\\site-information";
    driver::Program program(package, driver::StartOptions("-auto " + folder));
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_NE(GetFileAttributesA((folder + "\\readme.txt").c_str()), INVALID_FILE_ATTRIBUTES);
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

// An empty folder on the command line ("", or a lone quote: a script's
// empty variable) is refused: nothing is unzipped to the package's folder or
// the dialog's default in its place. Quiet, the message goes to standard
// error; with -auto it is a box.
TEST(StartUp, EmptyFolderOnTheCommandLine) {
    const std::string bad = "Error in folder name specfied on the command line.";
    struct Case {
        const char* name;
        std::string arguments;
        bool quiet;
    } cases[] = {
        {"-quiet \"\"", "-quiet \"\"", true},
        {"-quiet and a lone quote", "-quiet \"", true},
        {"/QUIET blanks \"\"", "/QUIET   \"\"  ", true},
        {"-auto \"\"", "-auto \"\"", false},
        {"-auto and a lone quote", "-AUTO \"", false},
    };
    const std::string out = driver::ScratchFolder() + "\\out";
    std::string package = BuildSample({"--folder", out});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver::StartOptions options(c.arguments);
        options.captureErrors = true;
        // Without a folder of their own both would unzip to the TMP folder.
        options.environment = {{"TMP", out}, {"TEMP", out}};
        driver::Program program(package, options);
        if (c.quiet) {
            EXPECT_EQ(program.StandardError(), std::string(kTitle) + "\r\n" + bad + "\r\n");
        } else {
            driver::MessageBoxWindow box = program.WaitForMessageBox();
            EXPECT_EQ(box.text, bad);
            EXPECT_EQ(box.icon, BoxIcon::Error);
            box.Press(IDOK);
        }
        EXPECT_EQ(program.WaitForExit(), 1u);
        EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES) << "something was unzipped";
    }
}

// A main dialog that cannot be made (no desktop heap, a desktop that refuses
// windows: here a hook refuses every dialog of the program) ends the program
// with exit code 1, not with a "success" that unzipped nothing. Quiet, the
// reason is written to standard error; otherwise no box can show it either.
TEST(StartUp, MainDialogThatCannotBeMade) {
    HMODULE refuser = LoadLibraryA(driver::WindowsPath(DIALOG_REFUSER).c_str());
    ASSERT_NE(refuser, nullptr) << DIALOG_REFUSER;
    auto hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void (*)()>(GetProcAddress(refuser, "RefuseDialogs")));
    ASSERT_NE(hook, nullptr);
    const std::string out = driver::ScratchFolder() + "\\out";
    std::string package = BuildSample({"--folder", out});
    for (const char* arguments : {"-quiet", "-auto", ""}) {
        SCOPED_TRACE(arguments);
        HHOOK set = nullptr;
        driver::StartOptions options(arguments);
        options.captureErrors = true;
        options.beforeRun = [&](DWORD thread) {
            set = SetWindowsHookExA(WH_CBT, hook, refuser, thread);
            if (set == nullptr) {
                throw driver::DriverError("cannot hook the program's thread (error " + std::to_string(GetLastError()) + ")");
            }
        };
        driver::Program program(package, options);
        EXPECT_EQ(program.WaitForExit(), 1u);
        std::string errors = program.StandardError();
        if (std::string(arguments) == "-quiet") {
            EXPECT_EQ(errors, std::string(kTitle) + "\r\nThe main dialog cannot be shown: not enough memory or no desktop.\r\n");
        }
        UnhookWindowsHookEx(set);
        EXPECT_EQ(GetFileAttributesA(out.c_str()), INVALID_FILE_ATTRIBUTES) << "something was unzipped";
    }
    FreeLibrary(refuser);
}

}  // namespace
