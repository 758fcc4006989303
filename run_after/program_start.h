// Starting the program after the unzip and waiting for it.
#pragma once

#include <windows.h>

// Starts `application` (an absolute path) with `commandLine` in `folder`,
// never through a shell, in a job of its own, and waits until it and every
// process it started have ended, serving the thread's queue meanwhile so
// that the dialog stays painted. True with the program's exit code; false
// with the system's error code when it could not be started.
bool RunAndWait(const WCHAR* application, WCHAR* commandLine, const WCHAR* folder, DWORD* result);
