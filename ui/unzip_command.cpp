// Unzip: one extraction run inside the button's handler. The message pump of
// the run re-enters the dialog procedure for paint and timer messages.
#include "ui/unzip_command.h"

#include <stdint.h>

#include "extract/default_folder.h"
#include "extract/state.h"
#include "extract/walker.h"
#include "resources/resource_store.h"
#include "run_after/run_after.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/header.h"
#include "startup/state.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"
#include "ui/meter.h"
#include "ui/password_dialog.h"
#include "ui/state.h"
#include "ui/status_text.h"

enum { METER_TIMER_DELAY = 500, METER_FULL = 100 };

static const char unsupportedFolderText[] =
    "The selected folder contains unsupported\ncharacters, please choose a different folder.";

// From the first press on, Enter means Close.
static void MakeCloseDefault(HWND dialog) {
    SendMessageA(dialog, DM_SETDEFID, ITEM_CLOSE, 0);
    SendDlgItemMessageA(dialog, ITEM_UNZIP, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    SendDlgItemMessageA(dialog, ITEM_CLOSE, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// True when the folder field holds a folder the run can use; otherwise the
// user has been told why not.
static bool TakeUnzipFolder(HWND dialog) {
    GetDlgItemTextA(dialog, ITEM_FOLDER, unzipFolder, PATH_BUFFER_SIZE);
    const char* refusal = nullptr;
    if (unzipFolder[0] == '\0') {
        refusal = GetString(STRING_NO_FOLDER);
    } else if (HasUnsupportedCharacters(unzipFolder)) {
        refusal = unsupportedFolderText;
    }
    if (refusal != nullptr) {
        ShowMessageBox(dialog, refusal, programTitle, MB_ICONERROR, IDOK);
    }
    return refusal == nullptr;
}

static void ShowMeterInsteadOfStatus(HWND dialog) {
    ShowWindow(GetDlgItem(dialog, ITEM_STATUS), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, ITEM_METER), SW_SHOW);
    meterShown = 1;
}

// A small package waits half a second before it shows the meter (it may be
// done by then); a large or spanned one shows it at once.
static void PrepareMeter(HWND dialog) {
    meterShown = 0;
    SendDlgItemMessageA(dialog, ITEM_METER, METER_SETPOS, 0, 0);
    SendDlgItemMessageA(dialog, ITEM_METER, METER_SETRANGE, METER_FULL, 0);
    meterTimer = 0;
    if (static_cast<int32_t>(sfxHeader.endRecordOffset) < METER_SHOW_OFFSET &&
        (sfxHeader.flags & SFX_SPANNED) == 0) {
        meterTimer = SetTimer(dialog, METER_TIMER_ID, METER_TIMER_DELAY, nullptr);
    }
    if (meterTimer == 0) {
        ShowMeterInsteadOfStatus(dialog);
    }
}

static void RepaintNow(HWND dialog) {
    InvalidateRect(dialog, nullptr, FALSE);
    UpdateWindow(dialog);
}

// The status line takes the meter's place again, for the run's outcome.
static void PutMeterAway(HWND dialog) {
    if (meterTimer != 0) {
        KillTimer(dialog, METER_TIMER_ID);
    }
    meterTimer = 0;
    SendDlgItemMessageA(dialog, ITEM_METER, METER_SETPOS, METER_FULL, 0);
    RepaintNow(dialog);
    if (meterShown) {
        ShowWindow(GetDlgItem(dialog, ITEM_METER), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, ITEM_STATUS), SW_SHOW);
    }
    RepaintNow(dialog);
    SetStatusLine(dialog, "");
}

void UnzipCommand(HWND dialog) {
    // A command posted while a run is in progress must not start a second
    // run inside it.
    if (extractState.extracting != 0) {
        return;
    }
    MakeCloseDefault(dialog);
    HWND unzipButton = GetDlgItem(dialog, ITEM_UNZIP);
    EnableWindow(unzipButton, FALSE);
    overwriteSetting = SendDlgItemMessageA(dialog, ITEM_OVERWRITE, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!TakeUnzipFolder(dialog)) {
        if (quietSetting) {
            // No one can choose another folder.
            exitCode = EXIT_FAILED;
            EndDialog(dialog, 1);
            return;
        }
        EnableWindow(unzipButton, TRUE);
        return;
    }
    SetStatusLine(dialog, "");
    if (!AskPassword(dialog)) {
        EnableWindow(unzipButton, TRUE);
        return;
    }
    if (!PrepareInstallRun(dialog)) {
        exitCode = EXIT_FAILED;
        EndDialog(dialog, 1);
        return;
    }
    PrepareMeter(dialog);
    extractState.bytesDone = 0;
    extractState.bytesAtLastStep = 0;
    extractState.filesExtracted = 0;

    int result = RunExtraction();

    PutMeterAway(dialog);
    if (RunsProgramAfter()) {
        FinishInstallRun(dialog, result);
        return;
    }
    if (result != 0) {
        // The cause has been told already, by its own box or the user's answer.
        SetStatusLine(dialog, GetString(STRING_UNZIP_ABORTED));
        EndDialog(dialog, 1);
        return;
    }
    char done[MESSAGE_BUFFER_SIZE];
    FormatText(done, sizeof done, GetString(STRING_FILES_UNZIPPED), extractState.filesExtracted);
    SetStatusLine(dialog, done);
    // Unattended, the success box is left out; quiet, its line is written.
    if (unattendedSetting != 1 || quietSetting) {
        ShowMessageBox(mainWindow, done, programTitle, MB_OK, IDOK);
    }
    if (unattendedSetting == 1) {
        PostMessageA(dialog, WM_COMMAND, ITEM_CLOSE, 0);
    }
    EnableWindow(unzipButton, TRUE);
}
