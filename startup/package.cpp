/*
 * Prepares the opened package for extraction. It assembles the ZIP signatures, builds the CRC
 * table, opens the file and runs the stub self-check. It then reads the spanning flags, allocates
 * the decoding buffers and unpacks the resources, and finally reads the command block and checks
 * the end record. The order matters: the CRC table must exist before VerifyStubCrc, and
 * InflateWindow before UnpackResources. Steps before the unpack raise header-corrupt; only
 * CheckEndRecord, which runs after it, uses a numbered string. No failure returns to the caller.
 */
#include "startup/package.h"

#include <windows.h>

#include "extract/crc32.h"
#include "extract/state.h"
#include "extract/volume.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/command_block.h"
#include "startup/header.h"
#include "startup/state.h"
#include "startup/stub_crc.h"

// Only the last three bytes of each signature are stored, so that no ZIP
// signature occurs in the stub's own image; the P goes in front at run time.
static const char signatureTails[SIGNATURE_COUNT][4] = {
    ZIP_LOCAL_TAIL, ZIP_CENTRAL_TAIL, ZIP_END_TAIL, ZIP_SPANNED_TAIL, ZIP_SINGLE_SEGMENT_TAIL,
};

static void AssembleSignatures() {
    // Byte 0 of each signature is the lead byte and bytes 1 to 3 come from its tail; the tail's
    // fourth char is never copied.
    for (int i = 0; i < SIGNATURE_COUNT; ++i) {
        zipSignatures[i][0] = ZIP_SIGNATURE_LEAD;
        for (int j = 0; j < 3; ++j) {
            zipSignatures[i][j + 1] = static_cast<unsigned char>(signatureTails[i][j]);
        }
    }
}

void OpenPackage() {
    // Deny-write sharing keeps other processes from changing the file while it stays open, between
    // the checks and the extraction.
    extractState.archiveFile = _lopen(packagePath, OF_READ | OF_SHARE_DENY_WRITE);
    if (extractState.archiveFile == HFILE_ERROR) {
        RaiseHeaderCorrupt();
    }
}

static void AllocateDecodingBuffers() {
    InflateWindow = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, INFLATE_WINDOW_ALLOCATION));
    archiveInput.buffer = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, DATA_BUFFER_ALLOCATION));
    outputSink.buffer = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, DATA_BUFFER_ALLOCATION));
    // One test covers all three buffers; a failed allocation is reported as a corrupt header.
    if (InflateWindow == nullptr || archiveInput.buffer == nullptr || outputSink.buffer == nullptr) {
        RaiseHeaderCorrupt();
    }
}

static void CheckEndRecord() {
    unsigned char signature[4];
    uint32_t offset = sfxHeader.endRecordOffset;
    // _llseek takes a signed LONG, so offsets above 0x7FFFFFFF are refused before they turn
    // negative. The seek must land exactly on the offset, and all four bytes read there must equal
    // the assembled end signature.
    if (offset > 0x7FFFFFFFu ||
        _llseek(extractState.archiveFile, static_cast<LONG>(offset), FILE_BEGIN) != static_cast<LONG>(offset) ||
        _lread(extractState.archiveFile, signature, sizeof signature) != sizeof signature ||
        signature[0] != zipSignatures[SIGNATURE_END][0] || signature[1] != zipSignatures[SIGNATURE_END][1] ||
        signature[2] != zipSignatures[SIGNATURE_END][2] || signature[3] != zipSignatures[SIGNATURE_END][3]) {
        RaiseFatalError(GetString(STRING_DAMAGED));
    }
}

void InitPackage() {
    AssembleSignatures();
    BuildCrc32Table();
    OpenPackage();
    // A zero stubCrc means no self-check; otherwise it covers the first archiveOffset bytes of the
    // file.
    if (sfxHeader.stubCrc != 0) {
        VerifyStubCrc(sfxHeader.archiveOffset, sfxHeader.stubCrc, sfxHeader.magic);
    }
    extractState.spanned = (sfxHeader.flags & SFX_SPANNED) ? 1 : 0;
    extractState.allVolumesExe = (sfxHeader.flags & SFX_ALL_VOLUMES_EXE) ? 1 : 0;
    AllocateDecodingBuffers();
    UnpackResources();
    // Disk 1 of a spanned set is asked for before the command block is read, so the block is read
    // from that disk.
    if (extractState.spanned) {
        SwitchVolume(1, TRUE);
    }
    ReadCommandBlock();
    // Only single-file packages are checked, and only when the header records an offset; zero
    // means none.
    if (!extractState.spanned && sfxHeader.endRecordOffset != 0) {
        CheckEndRecord();
    }
}
