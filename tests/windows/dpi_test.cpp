// The dialogs and the meter at the screen's DPI. The program runs on the
// usual bench (96 DPI) and on one of 144 (VELLOX_WINE_DPI, scripts/wine-env).
// The run at 96 leaves its figures in a folder of the test tree; the run at
// 144 compares with them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/state.h"
#include "tests/common/dialog_fixture.h"
#include "tests/driver/host_bridge.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/password_dialog.h"
#include "ui/state.h"

namespace dialog_test {
namespace {

const int kBaseDpi = USER_DEFAULT_SCREEN_DPI;

// The DPI of the bench the program runs on.
int BenchDpi() {
    char value[8] = "";
    DWORD length = GetEnvironmentVariableA("VELLOX_WINE_DPI", value, sizeof value);
    return length > 0 && length < sizeof value ? std::atoi(value) : kBaseDpi;
}

// At 96 DPI: stores the figure `name` and returns `value`. At any other: the
// figure the run at 96 stored.
int FigureAt96(const std::string& name, int value) {
    std::string path = driver::WindowsPath(VELLOX_DPI_FIGURES) + "\\" + name;
    if (BenchDpi() == kBaseDpi) {
        CreateDirectoryA(driver::WindowsPath(VELLOX_DPI_FIGURES).c_str(), nullptr);
        std::ofstream(path) << value;
        return value;
    }
    int stored = 0;
    std::ifstream file(path);
    if (!(file >> stored)) {
        ADD_FAILURE() << "no figure " << name << " from the run at 96 DPI in " << path;
    }
    return stored;
}

// `actual` is `at96` grown in proportion to the DPI, within a tenth: the
// dialog font's sizes come in whole pixels.
void ExpectGrownInProportion(const std::string& what, int actual, int at96) {
    double expected = static_cast<double>(at96) * BenchDpi() / kBaseDpi;
    EXPECT_NEAR(actual, expected, expected / 10) << what << " at " << BenchDpi() << " DPI; " << at96 << " at 96";
}

class DpiTest : public PackageTest {
protected:
    static void SetUpTestSuite() {
        Text(0);  // unpacks the resource store
        instanceHandle = GetModuleHandleA(nullptr);
        RegisterMeterClass(instanceHandle);
    }

    void SetUp() override {
        PackageTest::SetUp();
        HDC screen = GetDC(nullptr);
        int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        ASSERT_EQ(dpi, BenchDpi()) << "the bench does not run at its DPI";
    }
};

// Windows reads the awareness from the package's manifest when it starts it.
TEST_F(DpiTest, PackageIsDpiAwareForTheSystem) {
    std::string package = SamplePackage("aware.exe");
    ACTCTXA context = {};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = package.c_str();
    context.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE activation = CreateActCtxA(&context);
    ASSERT_NE(activation, INVALID_HANDLE_VALUE) << "error " << GetLastError();
    wchar_t value[32] = L"";
    SIZE_T written = 0;
    EXPECT_TRUE(QueryActCtxSettingsW(0, activation, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings",
                                     L"dpiAware", value, sizeof value / sizeof value[0], &written));
    EXPECT_STREQ(value, L"true");
    ReleaseActCtx(activation);
}

// 6 points: 8 pixels at 96 DPI, 12 at 144.
TEST_F(DpiTest, MeterFontIsSixPointsAtTheScreensDpi) {
    HWND meter = CreateWindowExA(0, "meter", "", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr, instanceHandle, nullptr);
    ASSERT_NE(meter, nullptr);
    auto font = reinterpret_cast<HFONT>(SendMessageA(meter, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTA description = {};
    ASSERT_EQ(GetObjectA(font, sizeof description, &description), static_cast<int>(sizeof description));
    DestroyWindow(meter);
    EXPECT_EQ(description.lfHeight, -6 * BenchDpi() / 72);
    EXPECT_EQ(description.lfHeight * kBaseDpi, FigureAt96("meter-font-height", description.lfHeight) * BenchDpi());
    EXPECT_STREQ(description.lfFaceName, "MS Sans Serif");
}

// The real program's dialog, laid out by its template in the dialog font.
TEST_F(DpiTest, MainDialogGrowsWithTheDpi) {
    driver::Program program(SamplePackage("grows.exe"));
    driver::DialogWindow dialog = program.WaitForDialog();
    RECT client;
    ASSERT_TRUE(GetClientRect(dialog.Handle(), &client));
    RECT meter;
    ASSERT_TRUE(GetClientRect(dialog.Item(kMeter), &meter));
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
    ExpectGrownInProportion("client width", client.right, FigureAt96("dialog-width", client.right));
    ExpectGrownInProportion("client height", client.bottom, FigureAt96("dialog-height", client.bottom));
    ExpectGrownInProportion("meter width", meter.right, FigureAt96("meter-width", meter.right));
    ExpectGrownInProportion("meter height", meter.bottom, FigureAt96("meter-height", meter.bottom));
}

// Each text of a dialog fits its control, in the font the control was given:
// a static's lines within its rectangle, a button's one line within its own
// less the frame, a check box's beside its box.
void ExpectNoTextClipped(HWND dialog) {
    for (HWND item = GetWindow(dialog, GW_CHILD); item != nullptr; item = GetWindow(item, GW_HWNDNEXT)) {
        char text[512] = "";
        char className[32] = "";
        GetWindowTextA(item, text, sizeof text);
        GetClassNameA(item, className, sizeof className);
        // A field scrolls its text: it has nothing to clip.
        if (text[0] == '\0' || !IsWindowVisible(item) || lstrcmpiA(className, "Edit") == 0) {
            continue;
        }
        RECT room;
        GetClientRect(item, &room);
        LONG style = GetWindowLongA(item, GWL_STYLE);
        UINT format = DT_CALCRECT | ((style & SS_NOPREFIX) != 0 && lstrcmpiA(className, "Static") == 0 ? DT_NOPREFIX : 0);
        if (lstrcmpiA(className, "Button") == 0) {
            format |= DT_SINGLELINE;
            if ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX || (style & BS_TYPEMASK) == BS_CHECKBOX) {
                room.right -= GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE);
            } else {
                InflateRect(&room, -2 * GetSystemMetrics(SM_CXEDGE), -2 * GetSystemMetrics(SM_CYEDGE));
            }
        } else {
            format |= DT_WORDBREAK;
        }
        HDC dc = GetDC(item);
        HGDIOBJ kept = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(item, WM_GETFONT, 0, 0)));
        RECT needed = {0, 0, room.right - room.left, 0};
        DrawTextA(dc, text, -1, &needed, format);
        SelectObject(dc, kept);
        ReleaseDC(item, dc);
        EXPECT_LE(needed.right, room.right - room.left) << className << " \"" << text << "\": too wide";
        EXPECT_LE(needed.bottom, room.bottom - room.top) << className << " \"" << text << "\": too high";
    }
}

TEST_F(DpiTest, NoTextOfTheDialogsIsClipped) {
    lstrcpyA(packagePath, "C:\\packages\\a-package-name-of-24.exe");
    lstrcpyA(unzipFolder, "C:\\Program Files\\Vellox Sample Folder");
    // A copy as start-up makes it: templates must lie on a 4-byte boundary.
    DWORD mainTemplate[MAIN_TEMPLATE_COPY_SIZE / sizeof(DWORD)];
    CopyMemory(mainTemplate, GetString(STRING_MAIN_DIALOG), sizeof mainTemplate);
    HWND main = CreateDialogIndirectParamA(instanceHandle, reinterpret_cast<LPCDLGTEMPLATEA>(mainTemplate), nullptr,
                                           MainDialog, 0);
    ASSERT_NE(main, nullptr);
    SetDlgItemTextA(main, kStatus, Text(34, "a-long-entry-name-for-the-status.txt").c_str());
    {
        SCOPED_TRACE("main dialog");
        ExpectNoTextClipped(main);
    }

    DWORD passwordTemplate[PASSWORD_TEMPLATE_BUFFER_SIZE / sizeof(DWORD)] = {};
    UnpackPasswordTemplate(reinterpret_cast<unsigned char*>(passwordTemplate));
    HWND password = CreateDialogIndirectParamA(
        instanceHandle, reinterpret_cast<LPCDLGTEMPLATEA>(passwordTemplate), main, PasswordDialog, 0);
    ASSERT_NE(password, nullptr);
    {
        SCOPED_TRACE("password dialog");
        ExpectNoTextClipped(password);
    }
    DestroyWindow(password);
    DestroyWindow(main);
    mainWindow = nullptr;
}

}  // namespace
}  // namespace dialog_test
