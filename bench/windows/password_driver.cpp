// Runs an encrypted package unattended for the bench: starts it with the
// bench's arguments, types the password into its prompt as a person would
// (the field set, OK clicked) and waits for its end. The password comes from
// the environment, never from a command line, and the package does not
// inherit it. A package that ends without asking (an unencrypted one) is
// simply waited for: the bench times the driver's own cost so.
//   password_driver.exe PACKAGE [ARGUMENTS...]    password in VELLOX_BENCH_PASSWORD
// Exit code: the package's; 2 on wrong use, 3 when it could not be driven.
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"
#include "ui/password_dialog.h"

namespace {

const char kPasswordVariable[] = "VELLOX_BENCH_PASSWORD";
const DWORD kPromptTimeout = 120000;   // a 32-bit start under emulation takes seconds
const DWORD kRunTimeout = 3600000;     // the bench's own limit ends a stuck run first

std::string Quoted(const char* argument) {
    std::string text = argument;
    return text.find_first_of(" \t") == std::string::npos ? text : "\"" + text + "\"";
}

// The password prompt of the process: a visible dialog with the password field.
HWND FindPrompt(DWORD processId) {
    for (HWND window : driver::TopLevelWindows(processId)) {
        if (IsWindowVisible(window) && driver::IsDialogClass(window) &&
            GetDlgItem(window, PASSWORD_ITEM_FIELD) != nullptr) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: password_driver.exe PACKAGE [ARGUMENTS...] (password in %s)\n",
                     kPasswordVariable);
        return 2;
    }
    char password[PASSWORD_FIELD_SIZE] = "";
    DWORD length = GetEnvironmentVariableA(kPasswordVariable, password, sizeof password);
    if (length == 0 || length >= sizeof password) {
        std::fprintf(stderr, "password_driver: %s is not set or longer than %d characters\n", kPasswordVariable,
                     PASSWORD_MAX);
        return 2;
    }
    SetEnvironmentVariableA(kPasswordVariable, nullptr);
    std::string arguments;
    for (int i = 2; i < argc; ++i) {
        arguments += (i > 2 ? " " : "") + Quoted(argv[i]);
    }
    int result = 3;
    try {
        driver::Program package(argv[1], driver::StartOptions(arguments));
        HWND prompt = nullptr;
        bool settled = driver::PollUntil(kPromptTimeout, [&] {
            prompt = FindPrompt(package.Id());
            return prompt != nullptr || package.HasEnded();
        });
        if (!settled) {
            throw driver::DriverError("no password prompt came within " + driver::Seconds(kPromptTimeout) + "\n" +
                                      package.DescribeWindows());
        }
        if (prompt != nullptr) {
            driver::DialogWindow dialog(prompt);
            dialog.SetItemText(PASSWORD_ITEM_FIELD, password);
            dialog.Click(IDOK);
        }
        result = static_cast<int>(package.WaitForExit(kRunTimeout));
    } catch (const driver::DriverError& error) {
        std::fprintf(stderr, "password_driver: %s\n", error.what());
    }
    SecureZeroMemory(password, sizeof password);
    return result;
}
