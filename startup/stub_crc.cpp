/*
 * Reads the package's first `length` bytes whole into one global block and finds the first copy of
 * `magic` in them. It zeroes the four checksum bytes that follow the magic and, when the flag
 * asks, skips the PE headers. It then compares the CRC-32 of the rest with `expected`. Every
 * refusal goes through RefuseRange, which frees the block before raising header-corrupt.
 */
#include "startup/stub_crc.h"

#include <windows.h>

#include "extract/crc32.h"
#include "extract/state.h"
#include "startup/abort.h"
#include "startup/header.h"

// The self-check range is read whole into one block: the stub part of a
// package is small, the archive behind it is not covered.
static bool HoldsMagic(const unsigned char* at, const unsigned char* magic) {
    // Compares exactly SFX_MAGIC_SIZE bytes, so `at` must leave that many bytes in the block.
    for (int i = 0; i < SFX_MAGIC_SIZE; ++i) {
        if (at[i] != magic[i]) {
            return false;
        }
    }
    return true;
}

static void RefuseRange(HGLOBAL block) {
    GlobalUnlock(block);
    GlobalFree(block);
    RaiseHeaderCorrupt();
}

void VerifyStubCrc(uint32_t length, uint32_t expected, const unsigned char* magic) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length);
    unsigned char* bytes = static_cast<unsigned char*>(GlobalLock(block));
    if (bytes == nullptr) {
        GlobalFree(block);
        RaiseHeaderCorrupt();
    }
    // A zero length is refused here, after the block has been allocated, so the block is still
    // freed.
    if (_llseek(extractState.archiveFile, 0, FILE_BEGIN) != 0 || length == 0) {
        RefuseRange(block);
    }
    if (_lread(extractState.archiveFile, bytes, length) != length) {
        RefuseRange(block);
    }
    uint32_t found = length;
    // The length test keeps length - SFX_MAGIC_SIZE from wrapping for short blocks. The first
    // match wins, and found stays at length when there is none.
    for (uint32_t at = 0; length >= SFX_MAGIC_SIZE && at <= length - SFX_MAGIC_SIZE; ++at) {
        if (HoldsMagic(bytes + at, magic)) {
            found = at;
            break;
        }
    }
    // The checksum field must fit inside the block: found + SFX_MAGIC_SIZE + 4 must not exceed
    // length.
    if (found == length || found + SFX_MAGIC_SIZE + sizeof(uint32_t) > length) {
        RefuseRange(block);
    }
    // The field that holds the checksum counts as zero.
    ZeroMemory(bytes + found + SFX_MAGIC_SIZE, sizeof(uint32_t));

    uint32_t start = 0;
    // Starts the CRC after the PE headers. For example, an e_lfanew of 0x80 makes start 0x80 +
    // SFX_PE_HEADERS_SIZE.
    if (sfxHeader.flags & SFX_CRC_SKIP_PE_HEADERS) {
        if (length < PE_LFANEW_OFFSET + sizeof(uint32_t)) {
            RefuseRange(block);
        }
        uint32_t lfanew;
        CopyMemory(&lfanew, bytes + PE_LFANEW_OFFSET, sizeof lfanew);
        // Testing lfanew > length first keeps length - lfanew from wrapping.
        if (lfanew > length || length - lfanew < SFX_PE_HEADERS_SIZE) {
            RefuseRange(block);
        }
        start = lfanew + SFX_PE_HEADERS_SIZE;
    }
    // UpdateCrc32 works on Crc32Register, which is preset to all ones and inverted afterwards,
    // using the table InitPackage built.
    Crc32Register = 0xFFFFFFFFu;
    UpdateCrc32(bytes + start, static_cast<int32_t>(length - start));
    Crc32Register = ~Crc32Register;
    if (Crc32Register != expected) {
        RefuseRange(block);
    }
    GlobalUnlock(block);
    GlobalFree(block);
}
