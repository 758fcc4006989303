// Helpers shared by the parts of the driver: finding windows of a process,
// talking to them with bounded calls, wording reports.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/driver/ui_driver.h"

namespace driver {

// Top-level windows of the process, in z-order.
std::vector<HWND> TopLevelWindows(DWORD processId);

// The id of a message box's text control.
constexpr int kMessageBoxTextId = 0xFFFF;

bool IsDialogClass(HWND window);
// A message box: a #32770 window with a static text control of that id.
bool IsMessageBox(HWND window);

// SendMessageTimeoutA that throws when the window's thread did not answer in
// time; `what` names the step for the report.
LRESULT SendBounded(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* what);
// PostMessageA that throws when the window does not exist (a null window
// would mean the calling thread's own queue).
void PostTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window's text through WM_GETTEXT (edit controls keep theirs privately).
std::string ReadText(HWND window);
// The text the system keeps for the window; never waits for its thread.
std::string StoredText(HWND window);

// "20.0 s"
std::string Seconds(DWORD milliseconds);
// "0x1f4"
std::string Hex(unsigned long long value);

}  // namespace driver
