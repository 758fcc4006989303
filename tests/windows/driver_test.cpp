// The UI driver against a real program (driver_target) and against message
// boxes of the test's own process, and the bridge to the Linux host.
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "tests/driver/host_bridge.h"
#include "tests/driver/ui_driver.h"

namespace driver {
namespace {

using testing::HasSubstr;

// Items and exit codes of driver_target.
enum TargetItem {
    // The values are the control ids driver_target gives its items; 111 and 113 reappear verbatim
    // in the window listings and click errors checked below, so changing one here means changing
    // those expected strings as well.
    kReadyText = 101,
    kOverwriteCheck = 102,
    kArgumentsText = 103,
    kFolderText = 104,
    kTmpText = 105,
    kEditField = 106,
    kInputLog = 107,
    kHiddenCheck = 111,
    kDisabledButton = 113,
    kBoxesButton = 120,
};
constexpr char kTitle[] = "Driver Target";
// Timeouts print in seconds with one decimal, so this 300 ms wait is what makes the expected texts
// say "0.3 s".
constexpr DWORD kShortWait = 300;

// DRIVER_TARGET is a host path fixed at build time; WindowsPath turns it into the Z: form a
// Windows process can start, and the default options start it with no arguments or changes.
Program StartTarget(const StartOptions& options = {}) {
    return Program(WindowsPath(DRIVER_TARGET), options);
}

// The description of the DriverError that `step` throws; empty when none.
template <typename Step>
std::string DriverErrorOf(Step step) {
    // Only DriverError is caught, so any other exception still ends the test; an empty result
    // means the step returned normally, which makes every HasSubstr check on it fail.
    try {
        step();
    } catch (const DriverError& error) {
        return error.what();
    }
    return "";
}

std::string ReadWholeFile(const std::string& path) {
    // Binary mode keeps line ends as written; a file that cannot be opened yields an empty string
    // rather than an error.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

TEST(DriverProgram, StartsWithArgumentsFolderAndEnvironment) {
    std::string folder = ScratchFolder();
    // The options are arguments, working folder and environment changes; the quoted argument must
    // come back untouched, so the driver passes the command line verbatim.
    Program program = StartTarget({"alpha \"beta gamma\"", folder, {{"TMP", "C:\\driver-tmp"}}});
    DialogWindow dialog = program.WaitForDialog(kTitle);
    EXPECT_EQ(dialog.ItemText(kArgumentsText), "alpha \"beta gamma\"");
    EXPECT_EQ(dialog.ItemText(kFolderText), folder);
    EXPECT_EQ(dialog.ItemText(kTmpText), "C:\\driver-tmp");
    dialog.Click(IDCANCEL);
    // driver_target exits with the id of the button that closed it, here IDCANCEL (2).
    EXPECT_EQ(program.WaitForExit(), static_cast<DWORD>(IDCANCEL));
}

TEST(DriverProgram, RemovesAVariableFromTheProgramsEnvironment) {
    // A nullopt value removes the variable; removing "tmp" is expected to clear TMP, as Windows
    // matches variable names without regard to case.
    Program program = StartTarget({"", "", {{"tmp", std::nullopt}}});
    EXPECT_EQ(program.WaitForDialog().ItemText(kTmpText), "(unset)");
}

TEST(DriverProgram, WaitForAWindowFailsAtOnceWhenTheProgramEnds) {
    // "-exit 7" makes the target end before showing any dialog, so the wait must fail as soon as
    // the process ends, not after its full timeout.
    Program program = StartTarget({"-exit 7"});
    std::string error = DriverErrorOf([&] { program.WaitForDialog(); });
    EXPECT_THAT(error, HasSubstr("ended with exit code 7 while the test waited for a dialog"));
    EXPECT_EQ(program.WaitForExit(), 7u);
    EXPECT_TRUE(program.HasEnded());
}

TEST(DriverProgram, TimeoutsNameWhatWasAwaitedAndListTheWindows) {
    Program program = StartTarget();
    program.WaitForDialog();
    // Only the main dialog is open, so waiting for a message box times out; the error lists each
    // window of the process with its class, id, text and any hidden or disabled state.
    std::string error = DriverErrorOf([&] { program.WaitForMessageBox(kShortWait); });
    EXPECT_THAT(error, HasSubstr("timed out after 0.3 s waiting for a message box of process " +
                                 std::to_string(program.Id())));
    EXPECT_THAT(error, HasSubstr("#32770 \"Driver Target\""));
    EXPECT_THAT(error, HasSubstr("Button 113 \"Run &Vellox\" disabled"));
    EXPECT_THAT(error, HasSubstr("Button 111 \"Hidden\" hidden"));

    error = DriverErrorOf([&] { program.WaitForDialog("Another Title", kShortWait); });
    EXPECT_THAT(error, HasSubstr("waiting for the dialog \"Another Title\""));

    // A timed-out WaitForExit throws but leaves the process running, which HasEnded then confirms.
    error = DriverErrorOf([&] { program.WaitForExit(kShortWait); });
    EXPECT_THAT(error, HasSubstr("still running 0.3 s after"));
    EXPECT_FALSE(program.HasEnded());
}

// Two copies with the same title run at once; each Program's waits find only the windows of its
// own process id.
TEST(DriverProgram, ProgramsRunningAtOnceSeeOnlyTheirOwnWindows) {
    Program first = StartTarget();
    Program second = StartTarget();
    DialogWindow firstDialog = first.WaitForDialog(kTitle);
    DialogWindow secondDialog = second.WaitForDialog(kTitle);
    EXPECT_NE(firstDialog.Handle(), secondDialog.Handle());

    firstDialog.Click(IDCANCEL);
    firstDialog.WaitUntilClosed();
    EXPECT_EQ(first.WaitForExit(), static_cast<DWORD>(IDCANCEL));
    EXPECT_TRUE(secondDialog.IsOpen());
    secondDialog.Click(IDOK);
    // OK with an empty edit field and no check gives the bare 100.
    EXPECT_EQ(second.WaitForExit(), 100u);
}

// The inner scope destroys the Program while its dialog is still open; destruction must end the
// process.
TEST(DriverProgram, AProgramLeftRunningEndsWithItsObject) {
    DWORD processId = 0;
    {
        Program program = StartTarget();
        program.WaitForDialog();
        processId = program.Id();
    }
    // When the process object is already gone OpenProcess returns null and there is nothing left
    // to check.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process != nullptr) {
        EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
        CloseHandle(process);
    }
}

TEST(DriverDialog, ReadsAndSetsItemsAsThePersonLeftThem) {
    Program program = StartTarget();
    DialogWindow dialog = program.WaitForDialog(kTitle);
    EXPECT_EQ(dialog.Title(), kTitle);
    EXPECT_EQ(dialog.ItemText(kReadyText), "Driver target ready");
    EXPECT_TRUE(dialog.HasItem(kEditField));
    EXPECT_FALSE(dialog.HasItem(999));

    dialog.SetItemText(kEditField, "hello");
    EXPECT_EQ(dialog.ItemText(kEditField), "hello");
    EXPECT_FALSE(dialog.IsChecked(kOverwriteCheck));
    dialog.SetChecked(kOverwriteCheck, true);
    EXPECT_TRUE(dialog.IsChecked(kOverwriteCheck));

    EXPECT_TRUE(dialog.IsItemVisible(kEditField));
    EXPECT_FALSE(dialog.IsItemVisible(kHiddenCheck));
    EXPECT_TRUE(dialog.IsItemEnabled(IDOK));
    EXPECT_FALSE(dialog.IsItemEnabled(kDisabledButton));

    // "hello" has five characters and the box is checked: 100 + 5 × 10 + 1 = 151.
    dialog.Click(IDOK);
    // OK: 100, 10 per character of the edit field, 1 for the check.
    EXPECT_EQ(program.WaitForExit(), 151u);
}

TEST(DriverDialog, ClickRefusesWhatAPersonCannotClick) {
    Program program = StartTarget();
    DialogWindow dialog = program.WaitForDialog();
    // The same refused click is tried twice so that both parts of one message, the item id and the
    // reason, are checked; a refused click sends nothing, so the dialog stays open.
    EXPECT_THAT(DriverErrorOf([&] { dialog.Click(kHiddenCheck); }), HasSubstr("cannot click item 111"));
    EXPECT_THAT(DriverErrorOf([&] { dialog.Click(kHiddenCheck); }), HasSubstr("it is hidden"));
    EXPECT_THAT(DriverErrorOf([&] { dialog.Click(kDisabledButton); }), HasSubstr("it is disabled"));
    EXPECT_THAT(DriverErrorOf([&] { dialog.ItemText(999); }), HasSubstr("there is no item 999"));
    EXPECT_TRUE(dialog.IsOpen());
}

TEST(DriverDialog, PostCommandReachesTheDialogWhateverTheItemsState) {
    Program program = StartTarget();
    // PostCommand posts WM_COMMAND directly, without the visibility and enabled checks Click
    // makes, so even the disabled button's id 113 reaches the dialog and becomes the exit code.
    program.WaitForDialog().PostCommand(kDisabledButton);
    EXPECT_EQ(program.WaitForExit(), static_cast<DWORD>(kDisabledButton));
}

// Each posted input arrives in order, with the message data the system would
// give it; driver_target logs it in item 107 instead of delivering it.
TEST(DriverDialog, PostedInputReachesTheQueueOfItsWindow) {
    Program program = StartTarget();
    DialogWindow dialog = program.WaitForDialog();
    // Handles are taken now so that, after the program exits, the same handles name windows that
    // no longer exist.
    HWND edit = dialog.Item(kEditField);
    HWND ok = dialog.Item(IDOK);
    HWND self = dialog.Handle();
    struct {
        std::function<void()> post;
        const char* logged;
    } const cases[] = {
        {[&] { PostKeyDown(edit, 'A'); }, "WM_KEYDOWN 106 0x41 r1 p0 t0"},
        {[&] { PostKeyUp(edit, 'A'); }, "WM_KEYUP 106 0x41 r1 p1 t1"},
        {[&] { PostChar(edit, 'x'); }, "WM_CHAR 106 0x78 r1 p0 t0"},
        {[&] { PostChar(edit, 'x', true); }, "WM_CHAR 106 0x78 r1 p0 t1"},
        {[&] { PostLeftClick(ok, 3, 4); }, "WM_LBUTTONDOWN 1 0x1 at 3,4; WM_LBUTTONUP 1 0x0 at 3,4"},
        {[&] { PostRightClick(self, 5, 6); }, "WM_RBUTTONDOWN 0 0x2 at 5,6; WM_RBUTTONUP 0 0x0 at 5,6"},
        {[&] { PostMouseMove(self, 7, 8); }, "WM_MOUSEMOVE 0 0x0 at 7,8"},
        {[&] { PostInput(self, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(9, 10)); }, "WM_NCLBUTTONDOWN 0 0x2 at 9,10"},
    };
    // Expected entries are joined with "; " as the target joins its log: message, control id (0
    // for the dialog itself), wParam in hex, then repeat count, previous-state and transition bits
    // for keys, or client coordinates for the mouse.
    std::string log;
    for (const auto& input : cases) {
        input.post();
        log += (log.empty() ? "" : "; ") + std::string(input.logged);
    }
    // WaitForItemText waits until the whole log matches, so one lost or reordered input fails the
    // test.
    EXPECT_TRUE(dialog.WaitForItemText(kInputLog, log)) << "logged: " << dialog.ItemText(kInputLog);

    dialog.Click(IDCANCEL);
    program.WaitForExit();
    // Once the target has exited, posting fails; 0x100 is WM_KEYDOWN and 0x111 is WM_COMMAND,
    // named by number in the error.
    std::string error = DriverErrorOf([&] { PostKeyDown(edit, 'A'); });
    EXPECT_THAT(error, HasSubstr("cannot post message 0x100 to window"));
    EXPECT_THAT(error, HasSubstr(": there is no such window"));
    EXPECT_THAT(DriverErrorOf([&] { dialog.PostCommand(IDOK); }), HasSubstr("cannot post message 0x111"));
}

// The five boxes that driver_target's Boxes button shows, with the answer
// given to each.
struct ExpectedBox {
    const char* text;
    std::vector<BoxButton> buttons;
    int defaultButton;
    BoxIcon icon;
    // True when the box's owner must be the target's dialog; false expects no owner.
    bool owned;
    // The button id pressed to close this box; it also feeds the packed exit code.
    int answer;
};

// The order is the order in which the target shows the boxes, which the tests rely on when
// answering one box after another.
const std::vector<ExpectedBox> kTargetBoxes = {
    {"Something failed.", {{IDYES, "&Yes"}, {IDNO, "&No"}}, IDYES, BoxIcon::Error, true, IDYES},
    {"Go on?", {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}}, IDNO, BoxIcon::Question, true, IDCANCEL},
    {"Careful.", {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}, IDOK, BoxIcon::Warning, true, IDOK},
    {"For your information.", {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}}, IDRETRY, BoxIcon::Information, true,
     IDRETRY},
    {"Plain.", {{IDOK, "OK"}}, IDOK, BoxIcon::None, false, IDOK},
};

// Each answer takes four bits, the first box lowest: 6, 2, 1, 4, 1 pack to 0x14126, which
// driver_target must return as its exit code; this works only while each id stays below 16.
DWORD PackedAnswers() {
    DWORD packed = 0;
    int shift = 0;
    for (const ExpectedBox& expected : kTargetBoxes) {
        packed |= static_cast<DWORD>(expected.answer) << shift;
        shift += 4;
    }
    return packed;
}

void ExpectBox(const MessageBoxWindow& box, const ExpectedBox& expected, HWND dialog) {
    SCOPED_TRACE(expected.text);
    EXPECT_EQ(box.caption, kTitle);
    EXPECT_EQ(box.text, expected.text);
    EXPECT_EQ(box.buttons, expected.buttons);
    EXPECT_EQ(box.defaultButton, expected.defaultButton);
    EXPECT_EQ(box.icon, expected.icon);
    EXPECT_EQ(box.owner, expected.owned ? dialog : nullptr);
}

TEST(DriverMessageBox, ShowsItsTextButtonsIconAndOwnerAndTakesTheAnswer) {
    Program program = StartTarget();
    DialogWindow dialog = program.WaitForDialog(kTitle);
    dialog.Click(kBoxesButton);
    for (const ExpectedBox& expected : kTargetBoxes) {
        // Each wait returns the next box only after the previous one was pressed, because the
        // target shows them one at a time.
        MessageBoxWindow box = program.WaitForMessageBox();
        ExpectBox(box, expected, dialog.Handle());
        box.Press(expected.answer);
    }
    EXPECT_EQ(program.WaitForExit(), PackedAnswers());
}

TEST(DriverMessageBox, PressRefusesAButtonTheBoxDoesNotHave) {
    Program program = StartTarget();
    program.WaitForDialog().Click(kBoxesButton);
    MessageBoxWindow box = program.WaitForMessageBox();
    // IDOK (1) is not on this Yes/No box, so the press is refused with the buttons it does have
    // listed; the box stays open, which is why its text can still be read afterwards.
    std::string error = DriverErrorOf([&] { box.Press(IDOK); });
    EXPECT_THAT(error, HasSubstr("cannot press button 1 of the message box \"Driver Target\" saying "
                                 "\"Something failed.\" with the buttons 6 \"&Yes\" 7 \"&No\""));
    EXPECT_EQ(ReadMessageBox(box.handle).text, "Something failed.");
}

TEST(DriverMessageBox, WaitForDialogPassesOverAMessageBox) {
    // "-box-first" shows an unowned box before the dialog; waiting for the titled dialog must not
    // take the box, and the timeout listing shows the box's text control.
    Program program = StartTarget({"-box-first"});
    MessageBoxWindow box = program.WaitForMessageBox();
    EXPECT_THAT(DriverErrorOf([&] { program.WaitForDialog(kTitle, kShortWait); }),
                HasSubstr("Static 65535 \"Starting.\""));
    EXPECT_EQ(box.text, "Starting.");
    EXPECT_EQ(box.owner, nullptr);
    box.Press(IDOK);
    program.WaitForDialog(kTitle).Click(IDCANCEL);
    EXPECT_EQ(program.WaitForExit(), static_cast<DWORD>(IDCANCEL));
}

TEST(DriverBoxAnswerer, AnswersAnotherProgramsBoxesInOrder) {
    Program program = StartTarget();
    // The answers are queued before any box exists; the process id makes the answerer watch the
    // target's boxes, and Finish returns the boxes it answered, in order.
    BoxAnswerer answerer({}, program.Id());
    for (const ExpectedBox& expected : kTargetBoxes) {
        answerer.Answer(expected.answer);
    }
    DialogWindow dialog = program.WaitForDialog();
    dialog.Click(kBoxesButton);
    EXPECT_EQ(program.WaitForExit(), PackedAnswers());
    std::vector<MessageBoxWindow> boxes = answerer.Finish();
    ASSERT_EQ(boxes.size(), kTargetBoxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        ExpectBox(boxes[i], kTargetBoxes[i], dialog.Handle());
    }
}

// Boxes of the test's own thread, as an engine routine would show them.
TEST(DriverBoxAnswerer, AnswersBoxesOfThisProcessWhileTheTestWaits) {
    struct {
        const char* text;
        UINT style;
        int answer;
        BoxIcon icon;
    } const cases[] = {
        {"Overwrite?", MB_YESNOCANCEL, IDNO, BoxIcon::None},
        {"Failed.", MB_OK | MB_ICONERROR, IDOK, BoxIcon::Error},
        {"Abort?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES, BoxIcon::Question},
        {"Careful.", MB_OKCANCEL | MB_ICONWARNING, IDCANCEL, BoxIcon::Warning},
        {"Done.", MB_OK | MB_ICONINFORMATION, IDOK, BoxIcon::Information},
    };
    // MessageBoxA blocks until a button is pressed, so every answer must be queued before the
    // first call.
    BoxAnswerer answerer;
    for (const auto& step : cases) {
        answerer.Answer(step.answer);
    }
    for (const auto& step : cases) {
        EXPECT_EQ(MessageBoxA(nullptr, step.text, "In process", step.style), step.answer) << step.text;
    }
    std::vector<MessageBoxWindow> boxes = answerer.Finish();
    ASSERT_EQ(boxes.size(), std::size(cases));
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(boxes[i].caption, "In process");
        EXPECT_EQ(boxes[i].text, cases[i].text);
        EXPECT_EQ(boxes[i].icon, cases[i].icon);
    }
    // MB_DEFBUTTON2 on a Yes/No box makes No the default, even though the script answers Yes.
    EXPECT_EQ(boxes[2].defaultButton, IDNO);
    EXPECT_EQ(boxes[0].ButtonIds(), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
}

TEST(DriverBoxAnswerer, ABoxNobodyScriptedFailsTheTestAndIsAnswered) {
    int result = 0;
    // A box with no scripted answer records a nonfatal failure but is still closed; the test
    // expects No as the answer it receives.
    EXPECT_NONFATAL_FAILURE(
        {
            BoxAnswerer answerer;
            result = MessageBoxA(nullptr, "Unexpected question", "In process", MB_YESNO);
            answerer.Finish();
        },
        "no answer was scripted for (caption \"In process\", text \"Unexpected question\"");
    EXPECT_EQ(result, IDNO);
}

TEST(DriverBoxAnswerer, AScriptedAnswerTheBoxLacksFailsTheTest) {
    int result = 0;
    // The scripted IDYES (6) does not fit an OK-only box: the failure is recorded and the box is
    // closed with OK.
    EXPECT_NONFATAL_FAILURE(
        {
            BoxAnswerer answerer({IDYES});
            result = MessageBoxA(nullptr, "Only OK", "In process", MB_OK);
            answerer.Finish();
        },
        "the scripted answer 6 is not a button of the message box");
    EXPECT_EQ(result, IDOK);
}

TEST(DriverBoxAnswerer, AnAnswerNoBoxTookFailsTheTest) {
    // Finish also reports answers left over that no box consumed.
    EXPECT_NONFATAL_FAILURE(
        {
            BoxAnswerer answerer({IDYES});
            answerer.Finish();
        },
        "the scripted answer 6 was never used");
}

TEST(DriverHost, RunHostGivesTheExitCodeAndTheOutput) {
    struct {
        std::string command;
        int exitCode;
        std::string output;
    } const cases[] = {
        {"echo hi; exit 3", 3, "hi\n"},
        {"echo out; echo err >&2", 0, "out\nerr\n"},
        {"printf %s " + ShellQuote("it's $HOME \"q\" \\n"), 0, "it's $HOME \"q\" \\n"},
        {"kill -9 $$", 137, ""},
    };
    for (const auto& run : cases) {
        HostResult result = RunHost(run.command);
        EXPECT_EQ(result.exitCode, run.exitCode) << run.command;
        EXPECT_EQ(result.output, run.output) << run.command;
    }
}

TEST(DriverHost, RunHostWorksInTheTestsCurrentFolder) {
    char folder[MAX_PATH + 1] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    // The host command runs in the test's current folder, reached through UnixPath.
    EXPECT_EQ(RunHost("pwd").output, UnixPath(folder) + "\n");
}

TEST(DriverHost, RunHostStopsACommandThatRunsTooLong) {
    // A 1000 ms limit prints as "1.0 s"; the error carries the command and whatever it wrote
    // before it was stopped.
    EXPECT_THAT(DriverErrorOf([] { RunHost("echo started; sleep 30", 1000); }),
                HasSubstr("ran longer than 1.0 s and was stopped: echo started; sleep 30\nits output:\nstarted\n"));
}

TEST(DriverHost, PathsCrossOverThroughDriveZ) {
    // Drive Z: maps onto the Unix root in both directions, in either letter case.
    EXPECT_EQ(WindowsPath("/work/a b/c.txt"), "Z:\\work\\a b\\c.txt");
    EXPECT_EQ(UnixPath("Z:\\work\\a b\\c.txt"), "/work/a b/c.txt");
    EXPECT_EQ(UnixPath("z:\\"), "/");
    // A Windows path on another drive still converts to an existing Unix folder.
    EXPECT_EQ(RunHost("test -d " + ShellQuote(UnixPath("C:\\windows\\system32"))).exitCode, 0);
}

TEST(DriverHost, ScratchFolderStartsEmptyAndBothSidesShareIt) {
    std::string folder = ScratchFolder();
    // The folder is named after the suite and the test, and must start empty on every run.
    EXPECT_THAT(folder, HasSubstr("\\driver_test\\DriverHost.ScratchFolderStartsEmptyAndBothSidesShareIt"));
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.txt").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left from an earlier run: " << found.cFileName;
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }

    std::ofstream(folder + "\\from-windows.txt") << "written on Windows";
    std::string unixFolder = UnixPath(folder);
    HostResult result = RunHost("cat " + ShellQuote(unixFolder + "/from-windows.txt") +
                                " && printf 'written on Linux' >" + ShellQuote(unixFolder + "/from-linux.txt"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "written on Windows");
    // Calling ScratchFolder a second time must name the same folder without emptying it, or the
    // file written on Linux would be gone.
    EXPECT_EQ(ReadWholeFile(ScratchFolder() + "\\from-linux.txt"), "written on Linux");
}

TEST(DriverHost, TheBuilderAndTheStubAreThere) {
    // The builder must be executable; the stub need only exist as a file.
    EXPECT_EQ(RunHost("test -x " + ShellQuote(BuilderPath()) + " && test -f " + ShellQuote(StubPath())).exitCode, 0)
        << BuilderPath() << " " << StubPath();
}

}  // namespace
}  // namespace driver
