// The main dialog of real packages: what it shows when it opens, a person's
// Unzip, the empty-folder refusal, unattended runs, Help, About and Browse.
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/driver/window_access.h"

namespace dialog_test {
namespace {

using driver::BoxIcon;
using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;
using driver::StartOptions;

using DialogTest = PackageTest;

// Names of 24 and 25 characters, ".exe" included, sit on each side of the limit where the prompt
// stops naming the package.
TEST_F(DialogTest, PromptNamesPackagesUpTo24CharactersTitleAlwaysNamesThem) {
    const std::string names[] = {std::string(20, 'p') + ".exe", std::string(21, 'p') + ".exe"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Program program(SamplePackage(name));
        DialogWindow dialog = program.WaitForDialog();
        // Past 24 characters the prompt shows Text(51) in place of the name; the title keeps the
        // full name either way.
        std::string shown = name.size() <= 24 ? name : Text(51);
        EXPECT_EQ(dialog.ItemText(kPrompt), Text(22, shown));
        EXPECT_EQ(dialog.Title(), std::string(kProgramTitle) + " - " + name);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
}

TEST_F(DialogTest, SetupTitleReplacesTheWindowTitle) {
    struct Case {
        std::vector<std::string> options;
        std::string title;
    } cases[] = {
        {{}, std::string(kProgramTitle) + " - titled.exe"},
        {{"--title", "Tool Kit"}, std::string(kProgramTitle) + " - titled.exe"},
        {{"--setup-title", "--title", "Tool Kit Setup"}, "Tool Kit Setup"},
        {{"--setup-title"}, Text(8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Program program(SamplePackage("titled.exe", c.options));
        DialogWindow dialog = program.WaitForDialog();
        EXPECT_EQ(dialog.Title(), c.title);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
}

// The texts arrive as UTF-8 and are stored in code page 1252, the one this
// program and the packages it starts run in.
TEST_F(DialogTest, TextsShowInTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 1252u);
    Program program(SamplePackage("texts.exe", {"--codepage", "1252", "--message", "Caf\u00e9 \u00dcber", "--title",
                                                "\u00dcber", "--folder", "C:\\Caf\u00e9"}));
    MessageBoxWindow box = program.WaitForMessageBox();
    // The literal is split after \xdc so that the "b" of "ber" is not read as a further hex digit
    // of the escape.
    EXPECT_EQ(box.text, "Caf\xe9 \xdc" "ber");
    EXPECT_EQ(box.caption, "\xdc" "ber");
    box.Press(IDOK);
    DialogWindow dialog = program.WaitForDialog();
    EXPECT_EQ(dialog.ItemText(kFolder), "C:\\Caf\xe9");
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST_F(DialogTest, FolderFieldShowsPackageFolderOrDefaultFolder) {
    char windows[MAX_PATH];
    ASSERT_NE(GetWindowsDirectoryA(windows, sizeof windows), 0u);
    std::string tmp = Scratch("tmp-folder");
    std::string temp = Scratch("temp-folder");
    struct Case {
        std::vector<std::string> options;
        std::vector<driver::EnvironmentSetting> environment;
        std::string shown;
    } cases[] = {
        {{"--folder", "."}, {}, scratch_},
        {{"--folder", "C:\\Some Folder"}, {}, "C:\\Some Folder"},
        {{}, {{"TMP", tmp}, {"TEMP", temp}}, tmp},
        {{}, {{"TMP", std::nullopt}, {"TEMP", temp}}, temp},
        {{}, {{"TMP", std::nullopt}, {"TEMP", std::nullopt}}, std::string(windows) + "\\TEMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        StartOptions options;
        options.environment = c.environment;
        Program program(SamplePackage("folder.exe", c.options), options);
        DialogWindow dialog = program.WaitForDialog();
        EXPECT_EQ(dialog.ItemText(kFolder), c.shown);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
}

TEST_F(DialogTest, ControlsAtStart) {
    // Both settings are checked, so the box follows --overwrite rather than always showing one
    // state.
    for (bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "--overwrite" : "no --overwrite");
        std::vector<std::string> options = {"--folder", out_};
        if (overwrite) {
            options.push_back("--overwrite");
        }
        Program program(SamplePackage("controls.exe", options));
        DialogWindow dialog = program.WaitForDialog();
        EXPECT_EQ(dialog.IsChecked(kOverwrite), overwrite);
        EXPECT_FALSE(dialog.IsItemVisible(kUnusedCheck));
        EXPECT_TRUE(dialog.IsItemVisible(kBrowse));
        EXPECT_FALSE(dialog.IsItemVisible(kMeter));
        EXPECT_TRUE(dialog.IsItemVisible(kStatus));
        EXPECT_EQ(dialog.ItemText(kStatus), "");
        EXPECT_EQ(dialog.ItemText(kUnusedLabel), "");
        EXPECT_TRUE(dialog.IsItemEnabled(kUnzip));
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
}

// Unzip, the count in the status line and in a box; the files are what unzip
// makes of the package. A second Unzip goes through the overwrite prompt for
// every file; from the first press on, Enter means Close.
TEST_F(DialogTest, UnzipExtractsWhatUnzipExtractsAndAgainThroughTheOverwritePrompt) {
    std::string package = SamplePackage("sample.exe", {"--folder", out_});
    Program program(package);
    DialogWindow dialog = program.WaitForDialog();
    dialog.Click(kUnzip);
    MessageBoxWindow done = program.WaitForMessageBox();
    ExpectBox(done, Text(21, "3"));
    EXPECT_EQ(done.ButtonIds(), std::vector<int>{IDOK});
    EXPECT_EQ(dialog.ItemText(kStatus), Text(21, "3"));
    // Unzip stays disabled while the box is open; WaitUntilEnabled after OK waits for it to come
    // back.
    EXPECT_FALSE(dialog.IsItemEnabled(kUnzip)) << "Unzip is enabled while the box is open";
    done.Press(IDOK);
    EXPECT_TRUE(WaitUntilEnabled(dialog, kUnzip));
    // The reference is what a separate unzip makes of the same package, so the engine's output is
    // held to another tool's reading of it.
    ExpectSameTree(UnzipReference(package, "reference"), out_);

    dialog.Click(kUnzip);
    // Every file of the first run now exists, so each of the three is asked about in this order,
    // with its full path in C:\out; Yes overwrites it and the count is again 3.
    for (const char* name : {"docs\\empty.txt", "docs\\guide.txt", "readme.txt"}) {
        MessageBoxWindow prompt = program.WaitForMessageBox();
        ExpectBox(prompt, Text(16, Out(name)));
        prompt.Press(IDYES);
    }
    MessageBoxWindow again = program.WaitForMessageBox();
    ExpectBox(again, Text(21, "3"));
    again.Press(IDOK);
    EXPECT_TRUE(WaitUntilEnabled(dialog, kUnzip));

    // Enter must close the program here, not start another Unzip.
    PressEnter(dialog);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST_F(DialogTest, EmptyFolderIsRefusedAndUnzipStaysAvailable) {
    Program program(SamplePackage("empty-folder.exe", {"--folder", out_}));
    DialogWindow dialog = program.WaitForDialog();
    // An empty folder field must give the Text(17) error and create nothing at out_.
    dialog.SetItemText(kFolder, "");
    dialog.Click(kUnzip);
    MessageBoxWindow refusal = program.WaitForMessageBox();
    ExpectBox(refusal, Text(17), BoxIcon::Error);
    refusal.Press(IDOK);
    EXPECT_TRUE(WaitUntilEnabled(dialog, kUnzip));
    EXPECT_FALSE(engine_test::Exists(out_));

    PressEnter(dialog);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// No box on success: a box would keep the program from ending.
TEST_F(DialogTest, UnattendedRunsUnzipAndCloseWithoutABox) {
    // The reference is made once from the plain package; each case must yield the same tree in its
    // own folder.
    std::string plain = SamplePackage("plain.exe", {"--folder", out_});
    std::string reference = UnzipReference(plain, "reference");
    std::string elsewhere = Scratch("elsewhere");
    struct Case {
        std::string package;
        std::string arguments;
        std::string folder;
    } cases[] = {
        {SamplePackage("auto.exe", {"--auto", "--folder", out_}), "", out_},
        {plain, "-auto", out_},
        {plain, "-auto " + elsewhere, elsewhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package + " " + c.arguments);
        // The folder is removed first so that the comparison sees only this run's files.
        engine_test::RemoveTree(c.folder);
        StartOptions options;
        options.arguments = c.arguments;
        Program program(c.package, options);
        // No box is answered here, so a program that showed one would not end and the wait would
        // fail.
        EXPECT_EQ(program.WaitForExit(), 0u);
        ExpectSameTree(reference, c.folder);
    }
}

TEST_F(DialogTest, UnattendedRunThatFailsEndsAfterItsErrorBox) {
    // A file where the unzip folder should be makes the run fail; the error box must still be
    // shown and answered before the program ends with 1.
    std::string blocker = Scratch("not-a-folder");
    engine_test::WriteBytes(blocker, "a file where the folder should be");
    Program program(SamplePackage("auto-fails.exe", {"--auto", "--folder", blocker}));
    MessageBoxWindow failure = program.WaitForMessageBox();
    EXPECT_EQ(failure.caption, kProgramTitle);
    EXPECT_EQ(failure.icon, BoxIcon::Error) << failure.text;
    failure.Press(IDOK);
    EXPECT_EQ(program.WaitForExit(), 1u);
}

TEST_F(DialogTest, HelpNamesThePackageAndAboutNamesTheTool) {
    Program program(SamplePackage("helpful.exe", {"--folder", out_}));
    DialogWindow dialog = program.WaitForDialog();
    struct Case {
        int item;
        std::string text;
    } cases[] = {
        {kHelp, Text(38, "helpful.exe")},
        {kAbout, Text(43)},
    };
    for (const Case& c : cases) {
        dialog.Click(c.item);
        MessageBoxWindow box = program.WaitForMessageBox();
        ExpectBox(box, c.text);
        EXPECT_EQ(box.ButtonIds(), std::vector<int>{IDOK});
        // Both boxes are owned by the main dialog.
        EXPECT_EQ(box.owner, dialog.Handle());
        box.Press(IDOK);
    }
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// The help text must fit its 500 characters whole: the name gives way.
TEST_F(DialogTest, HelpCutsANameTooLongForTheBox) {
    const std::string folder = "C:\\vx-help";
    // The name is 245 characters; with "C:\vx-help\" the path is 256 characters, still within
    // MAX_PATH.
    const std::string name = std::string(241, 'n') + ".exe";
    engine_test::RemoveTree(folder);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::string package = folder + "\\" + name;
    ASSERT_TRUE(CopyFileA(SamplePackage("long.exe").c_str(), package.c_str(), FALSE));
    {
        Program program(package);
        DialogWindow dialog = program.WaitForDialog();
        EXPECT_EQ(dialog.Title(), std::string(kProgramTitle) + " - " + name);
        // The 245-character name is past the prompt's limit, so the prompt uses Text(51) while the
        // title keeps the full name.
        EXPECT_EQ(dialog.ItemText(kPrompt), Text(22, Text(51)));
        dialog.Click(kHelp);
        MessageBoxWindow help = program.WaitForMessageBox();
        // Room for the name is 499 less the length of Text(38) without two of its characters; the
        // test expects the name cut to that length, so the box text is exactly 499 characters.
        size_t room = 499 - (Text(38).size() - 2);
        ASSERT_LT(room, name.size());
        ExpectBox(help, Text(38, name.substr(0, room)));
        EXPECT_EQ(help.text.size(), 499u);
        help.Press(IDOK);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }
    // The folder lies outside the scratch area, so it is removed here as well as before the run.
    engine_test::RemoveTree(folder);
}

TEST_F(DialogTest, BrowseOpensTheFolderBrowserAndCancelKeepsTheFolder) {
    Program program(SamplePackage("browse.exe", {"--folder", out_}));
    DialogWindow dialog = program.WaitForDialog();
    HWND main = dialog.Handle();
    dialog.Click(kBrowse);
    HWND browser = nullptr;
    // The browser counts as open once the last active popup of the main dialog is some other
    // visible window.
    ASSERT_TRUE(driver::PollUntil(driver::kDefaultTimeout, [&] {
        browser = GetLastActivePopup(main);
        return browser != main && IsWindowVisible(browser);
    })) << program.DescribeWindows();
    DialogWindow browse(browser);
    // Text(48) is searched for across every window of the process, not only the browser's top
    // window.
    EXPECT_NE(driver::DescribeWindows(program.Id()).find(Text(48)), std::string::npos)
        << "the browser shows no \"" << Text(48) << "\"\n"
        << program.DescribeWindows();
    // After Cancel the folder field must still hold out_.
    browse.PostCommand(IDCANCEL);
    browse.WaitUntilClosed();
    EXPECT_EQ(dialog.ItemText(kFolder), out_);
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
}  // namespace dialog_test
