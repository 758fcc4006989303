// A DLL of the system folder, loaded by its full path: never a copy that
// lies beside the package.
#pragma once

#include <windows.h>

// nullptr when the system has no such DLL.
HMODULE LoadSystemLibrary(const char* name);
