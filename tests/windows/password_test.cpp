// Encrypted packages through the real dialogs: the password prompt before the
// run, and the run's verdict on what was typed.
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/package_file.h"
#include "tests/driver/window_access.h"

namespace dialog_test {
namespace {

using driver::BoxIcon;
using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;

const std::string kPassword = "open sesame";

class PasswordTest : public PackageTest {
protected:
    // Unzip, then the password prompt, centred on the screen.
    static DialogWindow OpenPrompt(const Program& program, const DialogWindow& dialog) {
        dialog.Click(kUnzip);
        DialogWindow prompt = program.WaitForDialog(kPasswordTitle);
        RECT frame;
        GetWindowRect(prompt.Handle(), &frame);
        EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) + frame.left - frame.right) / 2);
        EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) + frame.top - frame.bottom) / 2);
        return prompt;
    }

    // Typing and OK; the OK is handled when this returns.
    static void Enter(const DialogWindow& prompt, const std::string& typed) {
        prompt.SetItemText(kPasswordField, typed);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(prompt.Item(IDOK), BM_CLICK, 0, 0, SMTO_NORMAL, driver::kDefaultTimeout, &ignored);
    }
};

// The right password extracts; a further Unzip asks again, since the last
// entry read was encrypted.
TEST_F(PasswordTest, RightPasswordExtractsAndTheNextUnzipAsksAgain) {
    Program program(EncryptedPackage("right.exe", kPassword));
    DialogWindow dialog = program.WaitForDialog();
    Enter(OpenPrompt(program, dialog), kPassword);
    MessageBoxWindow done = program.WaitForMessageBox();
    ExpectBox(done, Text(21, "2"));
    done.Press(IDOK);
    EXPECT_EQ(engine_test::ReadBytes(Out("beta.txt")), "beta beta\r\n");
    ASSERT_TRUE(WaitUntilEnabled(dialog, kUnzip));

    DialogWindow again = OpenPrompt(program, dialog);
    again.PostCommand(IDCANCEL);
    again.WaitUntilClosed();
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

TEST_F(PasswordTest, WrongPasswordEndsTheRunAndTheProgram) {
    Program program(EncryptedPackage("wrong.exe", kPassword));
    DialogWindow dialog = program.WaitForDialog();
    Enter(OpenPrompt(program, dialog), kPassword + "!");
    MessageBoxWindow refusal = program.WaitForMessageBox();
    ExpectBox(refusal, Text(6), BoxIcon::Error);
    refusal.Press(IDOK);
    EXPECT_EQ(program.WaitForExit(), 1u);
    EXPECT_FALSE(engine_test::Exists(Out("alpha.txt")));
}

// Without the ask-password flag nobody is asked, and the first encrypted
// entry ends the run.
TEST_F(PasswordTest, WithoutAskPasswordTheFirstEncryptedEntryIsRefused) {
    std::string package = EncryptedPackage("unasked.exe", kPassword);
    PackageFile file(package);
    SfxHeader header = file.Header();
    ASSERT_NE(header.flags & SFX_ASK_PASSWORD, 0u) << "the builder sets it for encrypted archives";
    header.flags &= ~SFX_ASK_PASSWORD;
    file.SetHeader(header);
    file.RecomputeStubCrc();
    file.Save();

    Program program(package);
    DialogWindow dialog = program.WaitForDialog();
    dialog.Click(kUnzip);
    MessageBoxWindow refusal = program.WaitForMessageBox();
    ExpectBox(refusal, Text(5), BoxIcon::Error);
    refusal.Press(IDOK);
    EXPECT_EQ(program.WaitForExit(), 1u);
}

// 254 characters are kept; what is typed beyond them is cut.
TEST_F(PasswordTest, LongestPasswordWorksAndLongerTypingIsCut) {
    const std::string longest = std::string(127, 'a') + std::string(127, 'Z');
    Program program(Build("longest.exe", {"--folder", out_, "--password", longest}, MakeSource("src", kSampleFiles)));
    DialogWindow dialog = program.WaitForDialog();
    Enter(OpenPrompt(program, dialog), longest + "typed beyond");
    MessageBoxWindow done = program.WaitForMessageBox();
    ExpectBox(done, Text(21, "3"));
    done.Press(IDOK);
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// OK on an empty field does nothing; Cancel returns to the dialog with Unzip
// available and nothing unzipped.
TEST_F(PasswordTest, EmptyOkDoesNothingAndCancelLeavesUnzipAvailable) {
    Program program(EncryptedPackage("cancel.exe", kPassword));
    DialogWindow dialog = program.WaitForDialog();
    DialogWindow prompt = OpenPrompt(program, dialog);
    Enter(prompt, "");
    EXPECT_TRUE(prompt.IsOpen());
    prompt.PostCommand(IDCANCEL);
    prompt.WaitUntilClosed();
    EXPECT_TRUE(WaitUntilEnabled(dialog, kUnzip));
    EXPECT_FALSE(engine_test::Exists(out_));

    Enter(OpenPrompt(program, dialog), kPassword);
    MessageBoxWindow done = program.WaitForMessageBox();
    ExpectBox(done, Text(21, "2"));
    done.Press(IDOK);
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
}  // namespace dialog_test
