/*
 * Thin reads and seeks on extractState.archiveFile with _lread and _llseek: a short read is
 * reported to the caller, or raised as read error 1 for a name.
 */
#include "extract/records.h"

#include <windows.h>

#include "extract/read_error.h"
#include "extract/state.h"

enum : uint32_t { LONGEST_SEEK = 0x7FFFFFFF };

bool ReadRecord(void* record, int size) {
    UINT got = _lread(extractState.archiveFile, record, static_cast<UINT>(size));
    return got == static_cast<UINT>(size);
}

void SkipBytes(uint32_t count) {
    // A seek takes a signed offset: a larger count goes in two moves.
    while (count > 0) {
        // A count of 0x80000000 goes as 0x7FFFFFFF and then 1.
        uint32_t step = count < LONGEST_SEEK ? count : LONGEST_SEEK;
        _llseek(extractState.archiveFile, static_cast<LONG>(step), FILE_CURRENT);
        count -= step;
    }
}

void ReadEntryName(int length, char* buffer) {
    if (!ReadRecord(buffer, length)) {
        RaiseReadError(READ_ERROR_NAME);
    }
    // The buffer must hold length + 1 bytes for this terminator.
    buffer[length] = '\0';
}
