// The password prompt shown before a run of an encrypted package.
#pragma once

#include <windows.h>

#include "format/package_limits.h"

// Item ids of the password dialog template; OK and Cancel are IDOK and IDCANCEL.
enum PasswordDialogItem {
    PASSWORD_ITEM_PROMPT = 401,
    PASSWORD_ITEM_FIELD = 402,
};

// The field buffer that keeps the longest password.
enum { PASSWORD_FIELD_SIZE = PASSWORD_MAX + 1 };

// Asks for the password when the ask-password state (entryEncrypted) is set,
// except in quiet mode, where it goes on without one.
// True to go on with the run, false to stop before it (Cancel, or no memory
// for the dialog). No memory for the template buffer: the fatal error "no
// memory for resources", which the caller's abort point receives.
bool AskPassword(HWND owner);

INT_PTR CALLBACK PasswordDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Zero-fills and frees the entered password, if any; enteredPassword is then
// none. Used before each new password is kept, and at teardown.
void ForgetPassword();
