// The package format, shared by the stub and the package builder.
//
// A package is the stub's PE image, then (in a last section of its own, at a
// page boundary, which is also a 512-byte one) the command block and a ZIP
// archive whose offsets count from the start of the package file. SfxHeader
// sits in the stub's initialised data; the builder fills it in and writes
// stubCrc last.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "format/package_limits.h"
#include "format/zip_cipher.h"
#include "format/zip_records.h"

// "KVT", 0x01, "sfx", 0x02. Spelt out only here, so that the stub's image holds
// the magic exactly once: in the initialiser of its own header. scripts/check-stub
// reads it from this line.
#define SFX_MAGIC_BYTES { 'K', 'V', 'T', 0x01, 's', 'f', 'x', 0x02 }
enum { SFX_MAGIC_SIZE = 8 };

#pragma pack(push, 1)
// The defaults are what a stub carries before a builder completes it.
struct SfxHeader {
    uint8_t magic[SFX_MAGIC_SIZE] = SFX_MAGIC_BYTES;
    uint32_t stubCrc = 0;             // CRC-32 of the self-check range; 0: no check
    uint32_t archiveOffset = 0;       // first byte of the archive, end of the range
    uint32_t commandBlockOffset = 0;  // 0: no command block
    uint32_t endRecordOffset = 0;     // end-of-central-directory signature; 0: no check
    uint32_t totalSize = 0;           // sum of the entries' uncompressed sizes
    uint32_t flags = 0;               // SfxFlags
    // The ANSI code page the builder stored the texts in and judged the
    // names for; 0 in packages from before it was recorded (1252 was meant).
    // Read by the builder's check alone: old stubs never read these bytes.
    uint16_t codePage = 0;
    uint8_t reserved1[8] = {};
    uint16_t completeMarker = 0;      // 0 until a builder completes the package
    uint32_t reserved2 = 0;           // holds 8 in a built package
    uint8_t reserved3[6] = {};
    uint32_t entryPoint = 0;          // the stub's entry point RVA, as its PE header states
    uint8_t reserved4[2] = {};
};
#pragma pack(pop)

static_assert(sizeof(SfxHeader) == 60, "SfxHeader is 60 bytes");
static_assert(offsetof(SfxHeader, stubCrc) == 8, "stubCrc offset");
static_assert(offsetof(SfxHeader, archiveOffset) == 12, "archiveOffset offset");
static_assert(offsetof(SfxHeader, commandBlockOffset) == 16, "commandBlockOffset offset");
static_assert(offsetof(SfxHeader, endRecordOffset) == 20, "endRecordOffset offset");
static_assert(offsetof(SfxHeader, totalSize) == 24, "totalSize offset");
static_assert(offsetof(SfxHeader, flags) == 28, "flags offset");
static_assert(offsetof(SfxHeader, codePage) == 32, "codePage offset");
static_assert(offsetof(SfxHeader, completeMarker) == 42, "completeMarker offset");
static_assert(offsetof(SfxHeader, reserved2) == 44, "reserved2 offset");
static_assert(offsetof(SfxHeader, entryPoint) == 54, "entryPoint offset");

// SfxFlags: the bits of SfxHeader::flags; the stub ignores every other bit.
enum SfxFlags : uint32_t {
    SFX_OVERWRITE_DEFAULT = 0x00000002,
    SFX_CUSTOM_TITLE = 0x00000010,
    SFX_ASK_PASSWORD = 0x00000100,
    SFX_UNATTENDED = 0x00000200,
    SFX_CRC_SKIP_PE_HEADERS = 0x00000800,
    SFX_SPANNED = 0x00001000,
    SFX_ALL_VOLUMES_EXE = 0x00008000,
    SFX_SETUP_TITLE = 0x00040000,
    SFX_STARTUP_QUESTION = 0x00080000,
    SFX_STARTUP_OKCANCEL = 0x00100000,
    SFX_KNOWN_FOLDER = 0x00200000,  // the folder starts with a known folder (format/run_after.h)
    SFX_RUN_AFTER = 0x00400000,     // a run-after record follows the command block (format/run_after.h)
};

enum : uint16_t { SFX_COMPLETE_MARKER = 0xFFFF };
enum : uint32_t { SFX_BUILT_RESERVED2 = 8 };

// With SFX_CRC_SKIP_PE_HEADERS the self-check range starts this far past
// e_lfanew: PE signature, file header and a 224-byte optional header.
enum { SFX_PE_HEADERS_SIZE = 248 };
// The DOS header, and where in it e_lfanew (the PE signature's offset) lies.
enum { PE_DOS_HEADER_SIZE = 64, PE_LFANEW_OFFSET = 60 };
// The entry point field of the optional header, counted from the PE signature.
enum { PE_ENTRY_POINT_OFFSET = 40 };

// The last section that holds the command block and the archive.
#define SFX_SECTION_NAME "_vellox_"
// A page: Wine maps a section whose data starts on a page boundary straight
// from the file, and reads any other one whole when the process starts, so
// that a package's start-up would grow with its archive.
enum { SFX_SECTION_ALIGNMENT = 4096 };

// CommandBlock: five NUL-terminated strings, at most this many bytes in all.
enum { COMMAND_BLOCK_MAX = 1256 };
enum CommandString {
    COMMAND_FOLDER = 0,       // default unzip-to folder
    COMMAND_SKIPPED = 1,      // a text the extractor passes over
    COMMAND_STARTUP_MESSAGE = 2,
    COMMAND_TITLE = 3,        // custom title, with SFX_CUSTOM_TITLE
    COMMAND_INFO = 4,         // shown by -info
    COMMAND_STRING_COUNT = 5,
};
// The longest text each string's place holds; the skipped string has no place.
enum {
    COMMAND_FOLDER_MAX = 260,
    COMMAND_STARTUP_MESSAGE_MAX = 513,
    COMMAND_TITLE_MAX = 64,
    COMMAND_INFO_MAX = 511,
};
