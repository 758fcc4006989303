// A spanned run in the test's own process, with the package's settings taken
// from a built set: a hook on the dialog's thread sees every text the status
// line is given, also "Unzip Aborted", which the dialog shows just before it
// ends and which no other process can read in time.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/header.h"
#include "startup/package.h"
#include "startup/state.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/package_file.h"
#include "tests/common/span_fixture.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/state.h"

namespace dialog_test {
namespace {

std::vector<std::string> statusTexts;

LRESULT CALLBACK RecordStatusText(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (sent->message == WM_SETTEXT && GetDlgCtrlID(sent->hwnd) == ITEM_STATUS && GetParent(sent->hwnd) == mainWindow) {
            statusTexts.push_back(reinterpret_cast<const char*>(sent->lParam));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class SpanInProcessTest : public SpanTest {
protected:
    // What start-up does before the dialog, for the package on disk 1 in
    // drive A:, with this process standing in for the package's stub.
    void StartUpFromDiskOne() {
        SfxHeader built = PackageFile(Disk(1) + "\\" + kSetPackage).Header();
        sfxHeader.archiveOffset = built.archiveOffset;
        sfxHeader.commandBlockOffset = built.commandBlockOffset;
        sfxHeader.totalSize = built.totalSize;
        sfxHeader.flags = built.flags;
        sfxHeader.endRecordOffset = 0;
        sfxHeader.stubCrc = 0;  // the image in memory is the test's, not the package's
        customTitle = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, CUSTOM_TITLE_SIZE));
        infoText = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, INFO_TEXT_SIZE));
        messageBuffer = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, MESSAGE_BUFFER_SIZE));
        instanceHandle = GetModuleHandleA(nullptr);
        RegisterMeterClass(instanceHandle);
        lstrcpyA(packagePath, kSetStartPath);
        driver::InsertDisk(Disk(1));
        AbortPoint point;
        int code;
        SetAbortPoint(point, code);
        if (code == ABORT_NONE) {
            InitPackage();
        }
        LeaveAbortPoint(&point);
        ASSERT_EQ(code, ABORT_NONE);
        ASSERT_STREQ(unzipFolder, out_.c_str());
    }

    // Runs the main dialog on this thread while `use` drives it from another.
    // A driver step that fails ends the process, since the dialog would
    // otherwise wait for ever.
    template <typename Use>
    INT_PTR RunDialog(Use use) {
        std::thread driverThread([&] {
            try {
                use(driver::WaitForDialog(GetCurrentProcessId()));
            } catch (const driver::DriverError& error) {
                std::fprintf(stderr, "%s\n", error.what());
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 1);
            }
        });
        DWORD dialogTemplate[MAIN_TEMPLATE_COPY_SIZE / sizeof(DWORD)];
        CopyMemory(dialogTemplate, GetString(STRING_MAIN_DIALOG), sizeof dialogTemplate);
        INT_PTR result = DialogBoxIndirectParamA(instanceHandle, reinterpret_cast<LPCDLGTEMPLATEA>(dialogTemplate),
                                                 nullptr, MainDialog, 0);
        driverThread.join();
        return result;
    }
};

// Cancel at the prompt for a disk, or Abort at the prompt for its label, ends
// the run: "Unzip Aborted" in the status line, and the dialog ends.
TEST_F(SpanInProcessTest, GivingUpAtADiskPromptShowsUnzipAborted) {
    BuildCrossingSet();
    StartUpFromDiskOne();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RecordStatusText, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    for (int answer : {IDCANCEL, IDABORT}) {
        SCOPED_TRACE(answer);
        statusTexts.clear();
        engine_test::RemoveTree(out_);
        driver::InsertDisk(Disk(1));
        INT_PTR result = RunDialog([&](const driver::DialogWindow& dialog) {
            dialog.Click(kUnzip);
            driver::MessageBoxWindow prompt = driver::WaitForMessageBox(GetCurrentProcessId());
            ExpectBox(prompt, InsertDiskText(2));
            if (answer == IDABORT) {
                driver::RemoveDisk();
                prompt.Press(IDOK);
                prompt = driver::WaitForMessageBox(GetCurrentProcessId());
                ExpectBox(prompt, WrongLabelText(2), driver::BoxIcon::Question);
            }
            prompt.Press(answer);
        });
        EXPECT_EQ(result, 1);
        ASSERT_FALSE(statusTexts.empty());
        EXPECT_EQ(statusTexts.back(), Text(13));
    }
    UnhookWindowsHookEx(hook);
}

}  // namespace
}  // namespace dialog_test
