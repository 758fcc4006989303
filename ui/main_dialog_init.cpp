#include "ui/main_dialog_init.h"

#include "extract/default_folder.h"
#include "extract/path_ops.h"
#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/format.h"
#include "startup/header.h"
#include "startup/state.h"
#include "ui/centre_window.h"
#include "ui/main_dialog.h"
#include "ui/state.h"
#include "ui/status_text.h"

// A longer package name would crowd the prompt's two lines: the prompt then
// speaks of "this self-extractor file".
enum { PROMPT_NAME_MAX = 24 };
enum { FOLDER_FIELD_LIMIT = PATH_BUFFER_SIZE - 1 };

static const char currentFolderMark[] = ".";

static void SetTexts(HWND dialog) {
    const char* baseName = BaseName(packagePath);
    const char* promptName = lstrlenA(baseName) > PROMPT_NAME_MAX ? GetString(STRING_THIS_FILE) : baseName;
    char text[MESSAGE_BUFFER_SIZE];
    FormatText(text, sizeof text, GetString(STRING_PROMPT), promptName);
    SetDlgItemTextA(dialog, ITEM_PROMPT, text);

    FormatText(text, sizeof text, "%s - %s", programTitle, baseName);
    SetWindowTextA(dialog, text);
    if ((sfxHeader.flags & SFX_SETUP_TITLE) != 0) {
        bool hasTitle = customTitle != nullptr && customTitle[0] != '\0';
        SetWindowTextA(dialog, hasTitle ? customTitle : GetString(STRING_SETUP));
    }
}

// An empty folder takes the default folder (or stays empty); "." is the
// package's own folder, which start-up made the current directory.
static void ResolveUnzipFolder() {
    if (unzipFolder[0] == '\0') {
        FindDefaultFolder(unzipFolder);
    } else if (lstrcmpiA(unzipFolder, currentFolderMark) == 0) {
        char current[PATH_BUFFER_SIZE];
        DWORD length = GetCurrentDirectoryA(sizeof current, current);
        if (length != 0 && length < sizeof current) {
            lstrcpyA(unzipFolder, current);
        }
    }
}

INT_PTR InitMainDialog(HWND dialog) {
    if (cjkFont != nullptr) {
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(cjkFont), TRUE);
    }
    CentreWindow(dialog);
    // The shell of Windows 4 and later has the folder browser; Browse loads it.
    if (newShell == 0) {
        DestroyWindow(GetDlgItem(dialog, ITEM_BROWSE));
    }
    SendDlgItemMessageA(dialog, ITEM_OVERWRITE, BM_SETCHECK, overwriteSetting ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowWindow(GetDlgItem(dialog, ITEM_METER), SW_HIDE);
    extractState.extracting = 0;
    SetTexts(dialog);
    SendDlgItemMessageA(dialog, ITEM_FOLDER, EM_LIMITTEXT, FOLDER_FIELD_LIMIT, 0);
    ResolveUnzipFolder();
    SetDlgItemTextA(dialog, ITEM_FOLDER, unzipFolder);
    mainWindow = dialog;
    ShowWindow(GetDlgItem(dialog, ITEM_UNUSED_CHECK), SW_HIDE);
    SetStatusLine(dialog, "");
    if (unattendedSetting == 1) {
        PostMessageA(dialog, WM_COMMAND, ITEM_UNZIP, 0);
    }
    SetForegroundWindow(dialog);
    SetActiveWindow(dialog);
    return TRUE;
}
