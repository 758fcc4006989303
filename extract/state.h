// Process-wide records of the extraction engine, each defined once.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "format/package_header.h"
#include "startup/state.h"

// The 26 bytes after a local file header signature, kept whole
// (format/zip_records.h).
#pragma pack(push, 1)
struct LocalHeader {
    uint16_t versionNeeded;
    uint16_t flags;           // ZIP_FLAG_*
    uint16_t method;          // ZIP_METHOD_*
    uint16_t time;            // MS-DOS time
    uint16_t date;            // MS-DOS date
    uint32_t crc32;
    uint32_t compressedLeft;  // the entry's data not yet read
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
};
#pragma pack(pop)
static_assert(sizeof(LocalHeader) == AfterSignature(ZIP_LOCAL_RECORD_SIZE), "LocalHeader size");
static_assert(offsetof(LocalHeader, versionNeeded) == AfterSignature(ZIP_LOCAL_VERSION_NEEDED), "versionNeeded");
static_assert(offsetof(LocalHeader, flags) == AfterSignature(ZIP_LOCAL_FLAGS), "flags");
static_assert(offsetof(LocalHeader, method) == AfterSignature(ZIP_LOCAL_METHOD), "method");
static_assert(offsetof(LocalHeader, time) == AfterSignature(ZIP_LOCAL_TIME), "time");
static_assert(offsetof(LocalHeader, date) == AfterSignature(ZIP_LOCAL_DATE), "date");
static_assert(offsetof(LocalHeader, crc32) == AfterSignature(ZIP_LOCAL_CRC), "crc32");
static_assert(offsetof(LocalHeader, compressedLeft) == AfterSignature(ZIP_LOCAL_COMPRESSED_SIZE), "compressedLeft");
static_assert(offsetof(LocalHeader, uncompressedSize) == AfterSignature(ZIP_LOCAL_UNCOMPRESSED_SIZE), "uncompressedSize");
static_assert(offsetof(LocalHeader, nameLength) == AfterSignature(ZIP_LOCAL_NAME_LENGTH), "nameLength");
static_assert(offsetof(LocalHeader, extraLength) == AfterSignature(ZIP_LOCAL_EXTRA_LENGTH), "extraLength");

struct ExtractState {
    HFILE archiveFile = HFILE_ERROR;  // the package or the current volume; HFILE_ERROR: none
    int spanned = 0;
    int allVolumesExe = 0;
    uint16_t volumeNumber = 1;  // the disk whose volume file is open
    LocalHeader header = {};    // the entry in progress
    int entryEncrypted = 0;     // also: ask for the password before the next run
    int checkByteFromTime = 0;
    int entryAes = 0;           // the entry is AES-encrypted (extract/aes_decrypt.h)
    char entryPath[PATH_BUFFER_SIZE] = {};
    char outputName[PATH_BUFFER_SIZE] = {};
    HFILE outputFile = HFILE_ERROR;  // HFILE_ERROR: none
    // The file that takes an existing target's place once the entry has
    // checked out; "" when the entry is written straight to its target.
    char temporaryPath[PATH_BUFFER_SIZE] = {};
    // The entry's name is stored as UTF-8: the file system sees its target
    // and temporary file by their UTF-16 names below, and entryPath,
    // outputName and temporaryPath hold the same names as the ANSI code page
    // shows them, for messages alone.
    int wideName = 0;
    WCHAR wideTarget[PATH_BUFFER_SIZE] = {};  // the normalised name, then the target path
    WCHAR wideTemporary[PATH_BUFFER_SIZE] = {};
    // Whether entryPath named an existing file when ConfirmOverwrite looked:
    // one look serves the question and the output file.
    int targetIsFile = 0;
    // The unzip-to folder's drive has been found usable in this run: every
    // target path begins with the folder, and no accepted name has a drive.
    int driveTested = 0;
    uint32_t filesExtracted = 0;
    int32_t localEntries = 0;  // local headers read in this run, the one in progress included
    uint32_t bytesDone = 0;
    uint32_t bytesAtLastStep = 0;
    int extracting = 0;
};
extern ExtractState extractState;

// The five ZIP signatures (format/zip_records.h), assembled at start-up from
// their stored tails.
enum ZipSignature {
    SIGNATURE_LOCAL,         // ZIP_LOCAL_SIGNATURE
    SIGNATURE_CENTRAL,       // ZIP_CENTRAL_SIGNATURE
    SIGNATURE_END,           // ZIP_END_SIGNATURE
    SIGNATURE_SPANNING,      // ZIP_SPANNED_MARKER, also the data descriptor's
    SIGNATURE_SINGLE_SPAN,   // ZIP_SINGLE_SEGMENT_SIGNATURE
    SIGNATURE_COUNT,
};
extern unsigned char zipSignatures[SIGNATURE_COUNT][4];

enum {
    // Output counts towards the meter in steps of this many bytes, and is
    // written in blocks of it while the message queue is busy.
    DATA_BLOCK_SIZE = 2048,
    // Input is read, and output written while the queue is quiet, in blocks
    // of this many bytes: one call moves the inflate window's worth.
    LARGE_BLOCK_SIZE = 32768,
    DATA_BUFFER_ALLOCATION = LARGE_BLOCK_SIZE + 20,
};

// ArchiveInput: the entry's data in blocks of at most LARGE_BLOCK_SIZE bytes.
struct ArchiveInput {
    unsigned char* buffer;        // DATA_BUFFER_ALLOCATION bytes
    const unsigned char* readPosition;
    int32_t available;
};
extern ArchiveInput archiveInput;

// OutputSink: decoded bytes on their way to the file (or, in memory mode, to
// a caller's block).
struct OutputSink {
    unsigned char* buffer;        // DATA_BUFFER_ALLOCATION bytes
    unsigned char* writePosition;
    int32_t count;                // bytes placed since the last flush
    uint32_t room;                // bytes the sink may still take: what is left
                                  // of the entry's uncompressed size, or of the
                                  // caller's block in memory mode
    int overflowed;               // bytes were refused for want of room
};
extern OutputSink outputSink;

enum { INFLATE_WINDOW_SIZE = 32768, INFLATE_WINDOW_ALLOCATION = 32776 };
extern unsigned char* InflateWindow;
extern int MemoryMode;

extern uint32_t Crc32Table[256];
extern uint32_t Crc32Register;

// Traditional ZIP encryption.
extern uint32_t keys[3];
extern char* enteredPassword;  // none until the password dialog is confirmed
