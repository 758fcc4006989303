// A DLL of the system folder, loaded by its full path: never a copy that
// lies beside the package.
#pragma once

#include <windows.h>

// nullptr when the system has no such DLL.
HMODULE LoadSystemLibrary(const char* name);

// Shell32.dll, loaded by the first call: only the folder browser and a
// known folder's place need it, and loading it (with the DLLs it pulls in)
// would cost every start and exit. nullptr when the system has none.
HMODULE LoadShell32();
