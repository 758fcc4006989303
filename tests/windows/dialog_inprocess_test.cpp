// The main dialog and the password prompt run in the test's own process,
// where a second thread can read what another process cannot: the fonts the
// controls were given, and the password that was kept.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <thread>

#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/state.h"
#include "tests/common/dialog_fixture.h"
#include "tests/driver/ui_driver.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/password_dialog.h"
#include "ui/state.h"

namespace dialog_test {
namespace {

// Runs `show` (which shows a modal dialog) on this thread while `use` drives
// the dialog, titled `title`, from a second one.
template <typename Show>
auto WhileShowing(const std::string& title, std::function<void(const driver::DialogWindow&)> use, Show show) {
    std::thread driverThread([&] {
        try {
            use(driver::WaitForDialog(GetCurrentProcessId(), title));
        } catch (const driver::DriverError& error) {
            ADD_FAILURE() << error.what();
        }
    });
    auto result = show();
    driverThread.join();
    return result;
}

// A synchronous click: when it returns, the dialog has handled the command.
void ClickNow(const driver::DialogWindow& dialog, int id) {
    SendMessageA(dialog.Item(id), BM_CLICK, 0, 0);
}

HFONT FontOf(HWND item) {
    return reinterpret_cast<HFONT>(SendMessageA(item, WM_GETFONT, 0, 0));
}

// What start-up prepares before the dialogs run, with a CJK font standing in
// for the one made under the East Asian code pages.
class InProcessTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Text(0);  // unpacks the resource store
        instanceHandle = GetModuleHandleA(nullptr);
        RegisterMeterClass(instanceHandle);
        lstrcpyA(packagePath, "C:\\packages\\inproc.exe");
        LOGFONTA font = {};
        font.lfHeight = 14;
        font.lfCharSet = SHIFTJIS_CHARSET;
        lstrcpyA(font.lfFaceName, "Helv");
        testFont = CreateFontIndirectA(&font);
    }

    void SetUp() override {
        ASSERT_NE(testFont, nullptr);
        cjkFont = nullptr;
        ForgetPassword();
        extractState.entryEncrypted = 1;
    }

    void TearDown() override {
        cjkFont = nullptr;
        ForgetPassword();
        mainWindow = nullptr;
    }

    static bool Ask(std::function<void(const driver::DialogWindow&)> use) {
        return WhileShowing(kPasswordTitle, use, [] { return AskPassword(nullptr); });
    }

    static HFONT testFont;
};

HFONT InProcessTest::testFont;

TEST_F(InProcessTest, MainDialogGivesCjkFontToPromptAndStatusLineOnly) {
    cjkFont = testFont;
    lstrcpyA(unzipFolder, "C:\\out");
    // A copy as start-up makes it: templates must lie on a 4-byte boundary.
    DWORD dialogTemplate[MAIN_TEMPLATE_COPY_SIZE / sizeof(DWORD)];
    CopyMemory(dialogTemplate, GetString(STRING_MAIN_DIALOG), sizeof dialogTemplate);
    WhileShowing(
        "",
        [](const driver::DialogWindow& dialog) {
            EXPECT_EQ(FontOf(dialog.Item(ITEM_PROMPT)), testFont);
            EXPECT_EQ(FontOf(dialog.Item(ITEM_STATUS)), testFont);
            EXPECT_NE(FontOf(dialog.Item(ITEM_FOLDER_LABEL)), testFont);
            EXPECT_NE(FontOf(dialog.Item(ITEM_FOLDER)), testFont);
            EXPECT_EQ(mainWindow, dialog.Handle());
            dialog.PostCommand(ITEM_CLOSE);
        },
        [&] {
            return DialogBoxIndirectParamA(instanceHandle, reinterpret_cast<LPCDLGTEMPLATEA>(dialogTemplate),
                                           nullptr, MainDialog, 0);
        });
}

TEST_F(InProcessTest, PasswordDialogGivesCjkFontToTheFieldOnly) {
    cjkFont = testFont;
    bool goOn = Ask([](const driver::DialogWindow& prompt) {
        EXPECT_EQ(FontOf(prompt.Item(PASSWORD_ITEM_FIELD)), testFont);
        EXPECT_NE(FontOf(prompt.Item(PASSWORD_ITEM_PROMPT)), testFont);
        ClickNow(prompt, IDCANCEL);
    });
    EXPECT_FALSE(goOn);
}

TEST_F(InProcessTest, PasswordKeepsAtMost254Characters) {
    const std::string longest(PASSWORD_MAX, 'k');
    struct Case {
        std::string typed;
        std::string kept;
    } cases[] = {
        {"x", "x"},
        {"pass word with blanks", "pass word with blanks"},
        {longest, longest},
        {longest + "beyond the limit", longest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.size());
        bool goOn = Ask([&](const driver::DialogWindow& prompt) {
            prompt.SetItemText(PASSWORD_ITEM_FIELD, c.typed);
            ClickNow(prompt, IDOK);
        });
        EXPECT_TRUE(goOn);
        ASSERT_NE(enteredPassword, nullptr);
        EXPECT_EQ(std::string(enteredPassword), c.kept);
    }
}

// OK on an empty field leaves the dialog open; Cancel keeps the password
// entered before.
TEST_F(InProcessTest, EmptyOkDoesNothingAndCancelKeepsThePassword) {
    ASSERT_TRUE(Ask([](const driver::DialogWindow& prompt) {
        prompt.SetItemText(PASSWORD_ITEM_FIELD, "first");
        ClickNow(prompt, IDOK);
    }));
    bool goOn = Ask([](const driver::DialogWindow& prompt) {
        prompt.SetItemText(PASSWORD_ITEM_FIELD, "");
        ClickNow(prompt, IDOK);
        EXPECT_TRUE(prompt.IsOpen());
        prompt.SetItemText(PASSWORD_ITEM_FIELD, "second");
        ClickNow(prompt, IDCANCEL);
    });
    EXPECT_FALSE(goOn);
    ASSERT_NE(enteredPassword, nullptr);
    EXPECT_EQ(std::string(enteredPassword), "first");
}

TEST_F(InProcessTest, NoPromptUnlessTheAskPasswordStateIsSet) {
    extractState.entryEncrypted = 0;
    EXPECT_TRUE(AskPassword(nullptr));
    EXPECT_EQ(enteredPassword, nullptr);
}

}  // namespace
}  // namespace dialog_test
