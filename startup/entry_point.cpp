#include "startup/entry_point.h"

#include <windows.h>

#include "startup/header.h"
#include "startup/state.h"

// The loader maps the file's headers as they are, and a running program's
// file cannot be changed: the image's PE header is the file's, read without
// opening the file a second time.
bool CheckEntryPoint() {
    const BYTE* image = reinterpret_cast<const BYTE*>(instanceHandle);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    return nt->OptionalHeader.AddressOfEntryPoint == sfxHeader.entryPoint;
}
