#include "extract/input.h"

#include <windows.h>

#include "extract/aes_decrypt.h"
#include "extract/decrypt.h"
#include "extract/read_error.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/volume.h"

enum { READ_ERROR_DATA = 2 };

int NextByte(uint16_t* slot) {
    if (archiveInput.available <= 0 && RefillInput() == 0) {
        return NEXT_BYTE_END;
    }
    *slot = *archiveInput.readPosition++;
    --archiveInput.available;
    return NEXT_BYTE_DELIVERED;
}

int32_t RefillInput() {
    uint32_t left = extractState.header.compressedLeft;
    if (left == 0) {
        archiveInput.available = 0;
        return 0;
    }
    int32_t wanted = left < LARGE_BLOCK_SIZE ? static_cast<int32_t>(left) : LARGE_BLOCK_SIZE;
    LPSTR buffer = reinterpret_cast<LPSTR>(archiveInput.buffer);
    int32_t got = static_cast<int32_t>(_lread(extractState.archiveFile, buffer, wanted));
    if (!extractState.spanned) {
        if (got != wanted) {
            RaiseReadError(READ_ERROR_DATA);
        }
    } else if (got == HFILE_ERROR) {
        RaiseReadError(READ_ERROR_DATA);
    } else if (got < wanted) {
        // The volume ended: its bytes make up this block, the rest of the
        // entry comes from the next disk.
        SwitchVolume(static_cast<uint16_t>(extractState.volumeNumber + 1), extractState.allVolumesExe);
        if (got == 0) {
            got = static_cast<int32_t>(_lread(extractState.archiveFile, buffer, wanted));
            if (got == HFILE_ERROR) {
                RaiseReadError(READ_ERROR_DATA);
            }
        }
    }
    if (got == 0) {
        // Nothing more to be had: the entry's data ends here.
        extractState.header.compressedLeft = 0;
    } else {
        extractState.header.compressedLeft = left - static_cast<uint32_t>(got);
    }
    archiveInput.readPosition = archiveInput.buffer;
    archiveInput.available = got;
    if (extractState.entryAes) {
        DecryptAesBlock(archiveInput.buffer, got);
    } else if (extractState.entryEncrypted) {
        DecryptBlock(archiveInput.buffer, got);
    }
    return got;
}

void ReadRestOfData() {
    while (RefillInput() > 0) {
    }
}

void PassOverEntryData() {
    if (!extractState.spanned) {
        SkipBytes(extractState.header.compressedLeft);
        extractState.header.compressedLeft = 0;
        return;
    }
    // A seek would stay on this volume while the data goes on on the next.
    archiveInput.available = 0;
    ReadRestOfData();
}
