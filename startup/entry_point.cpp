#include "startup/entry_point.h"

#include <windows.h>

#include "startup/header.h"
#include "startup/state.h"


enum { DOS_HEADER_SIZE = 64 };

// Reads the entry point from the file's own PE header, through a second
// handle, and compares it with the header's copy.
bool CheckEntryPoint() {
    unsigned char* headers = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, SFX_PE_HEADERS_SIZE));
    if (headers == nullptr) {
        return false;
    }
    bool same = false;
    HFILE file = _lopen(packagePath, OF_READ | OF_SHARE_DENY_NONE);
    if (file != HFILE_ERROR) {
        uint32_t lfanew = 0;
        if (_lread(file, headers, DOS_HEADER_SIZE) == DOS_HEADER_SIZE) {
            CopyMemory(&lfanew, headers + PE_LFANEW_OFFSET, sizeof lfanew);
            if (lfanew <= 0x7FFFFFFFu &&
                _llseek(file, static_cast<LONG>(lfanew), FILE_BEGIN) == static_cast<LONG>(lfanew) &&
                _lread(file, headers, SFX_PE_HEADERS_SIZE) == SFX_PE_HEADERS_SIZE) {
                uint32_t entryPoint;
                CopyMemory(&entryPoint, headers + PE_ENTRY_POINT_OFFSET, sizeof entryPoint);
                same = entryPoint == sfxHeader.entryPoint;
            }
        }
        _lclose(file);
    }
    LocalFree(headers);
    return same;
}
