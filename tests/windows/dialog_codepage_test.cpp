// The main dialog under code page 932, which Wine takes from the locale that
// this test program (and so each package it starts) runs in: folder names
// whose characters the path handling would split.
#include <string>

#include "tests/common/dialog_fixture.h"

namespace dialog_test {
namespace {

using driver::BoxIcon;
using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;

using CodePageTest = PackageTest;

// A folder like this would be cut apart at the backslash inside a character.
TEST_F(CodePageTest, FolderWithASplitCharacterIsRefused) {
    ASSERT_EQ(GetACP(), 932u) << "the ja_JP.UTF-8 locale is missing on this machine";
    Program program(SamplePackage("cjk.exe", {"--folder", out_}));
    DialogWindow dialog = program.WaitForDialog();
    // U+8868 is 0x95 0x5C in code page 932: its second byte is a backslash.
    SendMessageW(dialog.Item(kFolder), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"C:\\\x8868"));
    dialog.Click(kUnzip);
    MessageBoxWindow refusal = program.WaitForMessageBox();
    ExpectBox(refusal, "The selected folder contains unsupported\ncharacters, please choose a different folder.",
              BoxIcon::Error);
    refusal.Press(IDOK);
    EXPECT_TRUE(WaitUntilEnabled(dialog, kUnzip));
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

// The texts arrive as UTF-8 and are stored in code page 932.
TEST_F(CodePageTest, TextsShowInTheAnsiCodePage) {
    ASSERT_EQ(GetACP(), 932u);
    const std::string nihongo = "\x93\xfa\x96\x7b\x8c\xea";  // U+65E5 U+672C U+8A9E in code page 932
    Program program(SamplePackage("texts.exe", {"--codepage", "932", "--message", "\u65e5\u672c\u8a9e", "--title",
                                                "\u65e5\u672c", "--folder", out_ + "\\\u65e5\u672c\u8a9e"}));
    MessageBoxWindow box = program.WaitForMessageBox();
    EXPECT_EQ(box.text, nihongo);
    EXPECT_EQ(box.caption, nihongo.substr(0, 4));
    box.Press(IDOK);
    DialogWindow dialog = program.WaitForDialog();
    EXPECT_EQ(dialog.ItemText(kFolder), out_ + "\\" + nihongo);
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
}  // namespace dialog_test
