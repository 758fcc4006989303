#include "startup/startup.h"

#include <windows.h>

#include "extract/state.h"
#include "resources/resource_store.h"
#include "run_after/run_after.h"
#include "startup/abort.h"
#include "startup/command_line.h"
#include "startup/entry_point.h"
#include "startup/header.h"
#include "startup/known_folder.h"
#include "startup/long_name.h"
#include "startup/own_signature.h"
#include "startup/package.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"
#include "ui/meter.h"
#include "ui/password_dialog.h"
#include "ui/state.h"

enum {
    MODULE_PATH_SIZE = 512,
    DIALOG_TEMPLATE_SIZE = 1024,
    CJK_FONT_HEIGHT = 14,
    CJK_CHARSET = 128,
    CJK_CLIP_PRECISION = 0x12,
    CJK_QUALITY = 2,
    CJK_PITCH_AND_FAMILY = 2,
    ERROR_MODE = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX,
    DLL_SEARCH_SYSTEM32 = 0x00000800,
};

// DLLs are looked up in the system folder only, where the system can be told
// so: a DLL planted beside a downloaded package is never loaded.
static void RestrictLibrarySearch() {
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesProc)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    SetDefaultDllDirectoriesProc restrict = nullptr;
    if (kernel != nullptr) {
        restrict = reinterpret_cast<SetDefaultDllDirectoriesProc>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    }
    if (restrict != nullptr) {
        restrict(DLL_SEARCH_SYSTEM32);
    }
}

void CreateCjkFont() {
    UINT codePage = GetACP();
    if (codePage != 874 && codePage != 932 && codePage != 936 && codePage != 949 && codePage != 950) {
        cjkFlag = 0;
        return;
    }
    cjkFlag = 1;
    LOGFONTA font = {};
    // The height is in pixels at 96 DPI; the dialogs it is given to grow
    // with the screen's DPI, and the font with them.
    HDC screen = GetDC(nullptr);
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) {
        ReleaseDC(nullptr, screen);
    }
    font.lfHeight = MulDiv(CJK_FONT_HEIGHT, dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI, USER_DEFAULT_SCREEN_DPI);
    font.lfCharSet = CJK_CHARSET;
    font.lfClipPrecision = CJK_CLIP_PRECISION;
    font.lfQuality = CJK_QUALITY;
    font.lfPitchAndFamily = CJK_PITCH_AND_FAMILY;
    lstrcpyA(font.lfFaceName, "Helv");
    cjkFont = CreateFontIndirectA(&font);
}

static void EnterPackageFolder() {
    char path[MODULE_PATH_SIZE];
    if (GetModuleFileNameA(instanceHandle, path, sizeof path) == 0) {
        return;
    }
    char* lastBackslash = nullptr;
    for (char* scan = path; *scan != '\0'; ++scan) {
        if (*scan == '\\') {
            lastBackslash = scan;
        }
    }
    if (lastBackslash != nullptr) {
        // "R:" alone would be the caller's folder on that drive: a package
        // at a drive's root keeps the root's backslash.
        bool driveRoot = lastBackslash == path + 2 && path[1] == ':';
        lastBackslash[driveRoot ? 1 : 0] = '\0';
    }
    SetCurrentDirectoryA(path);
}

static char* AllocateText(SIZE_T size) {
    return static_cast<char*>(GlobalLock(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size)));
}

// False when the user declined the start-up question; quiet, it is accepted.
static bool ShowStartupMessage() {
    const char* caption = programTitle;
    if ((sfxHeader.flags & SFX_CUSTOM_TITLE) && customTitle[0] != '\0') {
        caption = customTitle;
    }
    UINT buttons = MB_OK;
    if (sfxHeader.flags & SFX_STARTUP_QUESTION) {
        buttons = (sfxHeader.flags & SFX_STARTUP_OKCANCEL) ? MB_OKCANCEL : MB_YESNO;
    }
    int yes = buttons == MB_YESNO ? IDYES : IDOK;
    int answer = ShowMessageBox(nullptr, startupMessage, caption, MB_TASKMODAL | buttons, yes);
    LocalFree(startupMessage);
    startupMessage = nullptr;
    return answer != IDNO && answer != IDCANCEL;
}

// Not a numbered string: it belongs to this routine alone.
static const char noDialogText[] = "The main dialog cannot be shown: not enough memory or no desktop.";

// A dialog that cannot be made is a fatal error: a caller of an unattended
// run must not take "nothing unzipped" for success.
static void RunMainDialog() {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DIALOG_TEMPLATE_SIZE);
    void* dialogTemplate = GlobalLock(block);
    if (dialogTemplate == nullptr) {
        GlobalFree(block);
        RaiseFatalError(noDialogText);
    }
    CopyMemory(dialogTemplate, GetString(STRING_MAIN_DIALOG), DIALOG_TEMPLATE_SIZE);
    INT_PTR ended = DialogBoxIndirectParamA(instanceHandle, static_cast<LPCDLGTEMPLATEA>(dialogTemplate), nullptr,
                                            MainDialog, 0);
    GlobalUnlock(block);
    GlobalFree(block);
    if (ended == -1) {
        RaiseFatalError(noDialogText);
    }
}

int StartUp(HINSTANCE instance, char* tail) {
    quietSetting = HasQuietSwitch(tail) ? 1 : 0;
    RestrictLibrarySearch();
    CreateCjkFont();
    waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    instanceHandle = instance;
    EnterPackageFolder();
    SetErrorMode(ERROR_MODE);
    DWORD version = GetVersion();

    customTitle = AllocateText(CUSTOM_TITLE_SIZE);
    infoText = AllocateText(INFO_TEXT_SIZE);
    messageBuffer = AllocateText(MESSAGE_BUFFER_SIZE);
    if (customTitle == nullptr || infoText == nullptr || messageBuffer == nullptr) {
        // No numbered string exists yet.
        ShowMessageBox(nullptr, "not enough memory", programTitle, MB_ICONERROR, IDOK);
        return EXIT_FAILED;
    }
    GetModuleFileNameA(instance, packagePath, PATH_BUFFER_SIZE);
    packagePath[PATH_BUFFER_SIZE - 1] = '\0';
    UseLongFileName(packagePath);

    AbortPoint startupPoint;
    int startupCode;
    SetAbortPoint(startupPoint, startupCode);
    if (startupCode != ABORT_NONE) {
        // Whatever ended the program has told the user already; the
        // process's exit releases what is held, all but the password.
        ForgetPassword();
        return exitCode;
    }
    InitPackage();
    if (!CheckEntryPoint()) {
        RaiseFatalError(GetString(STRING_DAMAGED));
    }
    VerifyOwnSignature();
    if (HasInfoOption(tail)) {
        ShowMessageBox(nullptr, infoText, programTitle, MB_OK, IDOK);
        return EXIT_COMPLETE;
    }
    // The high bit marks the Windows 95 family; the low byte is the major version.
    bool majorAtLeast4 = (version & 0xFF) >= 4;
    if ((version & 0x80000000u) && !majorAtLeast4) {
        ShowMessageBox(nullptr, GetString(STRING_NEEDS_WIN32), programTitle, MB_OK, IDOK);
        return EXIT_FAILED;
    }
    newShell = majorAtLeast4 ? 1 : 0;
    if (sfxHeader.completeMarker == 0) {
        RaiseFatalError(GetString(STRING_INCOMPLETE));
    }
    ReadRunAfterRecord();
    TakeInstallSwitches(tail);
    if (sfxHeader.flags & SFX_KNOWN_FOLDER) {
        ResolveKnownFolder();
    }
    overwriteSetting = (sfxHeader.flags & SFX_OVERWRITE_DEFAULT) ? 1 : 0;
    extractState.entryEncrypted = (sfxHeader.flags & SFX_ASK_PASSWORD) ? 1 : 0;
    RegisterMeterClass(instance);
    if (startupMessage != nullptr && !ShowStartupMessage()) {
        return EXIT_ENDED_BY_USER;
    }
    if (sfxHeader.flags & SFX_UNATTENDED) {
        unattendedSetting = 1;
    }
    ParseCommandLine(tail);
    if (UnzipsToTemporaryFolder()) {
        // The folder is the package's own: nobody is asked for one.
        unattendedSetting = 1;
    }
    RunMainDialog();
    if (dialogAbortCode != ABORT_NONE) {
        // A fatal error inside the dialog, outside a run: as at the abort point.
        ForgetPassword();
        return exitCode;
    }
    LeaveAbortPoint(&startupPoint);
    // As after an abort: the process's exit releases memory, files and
    // DLLs at once, and the files written are closed already; freeing each
    // first would only delay the end.
    ForgetPassword();
    return exitCode;
}
