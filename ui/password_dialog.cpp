// The password prompt: its template is decoded on demand, and the password is
// kept in a block of its own that is wiped before it is freed. The password is
// never shown, logged or written anywhere.
#include "ui/password_dialog.h"

#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/state.h"
#include "ui/centre_window.h"

static const char noMemoryText[] = "no memory for resources";

void ForgetPassword() {
    if (enteredPassword == nullptr) {
        return;
    }
    HGLOBAL block = GlobalHandle(enteredPassword);
    SecureZeroMemory(enteredPassword, GlobalSize(block));
    GlobalUnlock(block);
    GlobalFree(block);
    enteredPassword = nullptr;
}

// OK: keeps a non-empty password and ends the dialog with 1. An empty field,
// or no memory for the password, leaves the dialog open.
static void ConfirmPassword(HWND dialog) {
    char typed[PASSWORD_FIELD_SIZE];
    GetDlgItemTextA(dialog, PASSWORD_ITEM_FIELD, typed, sizeof typed);
    int length = lstrlenA(typed);
    if (length > 0) {
        ForgetPassword();
        HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(length) + 1);
        char* kept = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
        if (kept != nullptr) {
            CopyMemory(kept, typed, static_cast<SIZE_T>(length));
            enteredPassword = kept;
            EndDialog(dialog, IDOK);
        } else if (block != nullptr) {
            GlobalFree(block);
        }
    }
    SecureZeroMemory(typed, sizeof typed);
}

INT_PTR CALLBACK PasswordDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        if (cjkFont != nullptr) {
            SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(cjkFont), TRUE);
        }
        CentreWindow(dialog);
        return TRUE;
    case WM_SETFONT: {
        // Only the field gets the CJK font; the prompt keeps the template's.
        HWND field = GetDlgItem(dialog, PASSWORD_ITEM_FIELD);
        if (cjkFont != nullptr && field != nullptr) {
            SendMessageA(field, WM_SETFONT, reinterpret_cast<WPARAM>(cjkFont), TRUE);
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (wParam == IDOK) {
            ConfirmPassword(dialog);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

bool AskPassword(HWND owner) {
    // Quiet, no one can type it: an encrypted entry then ends the run with
    // the missing-password error.
    if (extractState.entryEncrypted == 0 || quietSetting) {
        return true;
    }
    unsigned char* decoded =
        static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, PASSWORD_TEMPLATE_BUFFER_SIZE));
    if (decoded == nullptr) {
        RaiseFatalError(noMemoryText);
    }
    UnpackPasswordTemplate(decoded);

    bool goOn = false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, PASSWORD_TEMPLATE_BUFFER_SIZE);
    void* dialogTemplate = block != nullptr ? GlobalLock(block) : nullptr;
    if (dialogTemplate != nullptr) {
        CopyMemory(dialogTemplate, decoded, PASSWORD_TEMPLATE_BUFFER_SIZE);
        // -1, a dialog the platform could not create, counts as OK: the run
        // then reports the missing password itself.
        INT_PTR ended = DialogBoxIndirectParamA(
            instanceHandle, static_cast<LPCDLGTEMPLATEA>(dialogTemplate), owner, PasswordDialog, 0);
        GlobalUnlock(block);
        goOn = (ended & 0xFF) != 0;
    }
    if (block != nullptr) {
        GlobalFree(block);
    }
    outputSink.writePosition = nullptr;
    LocalFree(decoded);
    return goOn;
}
