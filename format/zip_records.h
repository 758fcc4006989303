// The ZIP records of a package, as the stub, the builder, its check, the
// bench and the tests read and write them. All numbers are little-endian.
// Every field offset counts from the first byte of the record's signature,
// and every record size includes the signature; the stub reads the signature
// first and the rest into a packed record (extract/), which the
// static_asserts there tie to these offsets.
//
// An archive as the extractor walks it: local entries in file order (local
// header, name, extra field, data, and with bit 3 a data descriptor), then
// the central directory (one entry per file, in any order the writer chose),
// then the end record and its comment.
#pragma once

#include <stdint.h>

// Signatures: "PK" and two bytes that name the record. scripts/check-stub reads
// the five the stub must not hold from these lines.
enum : uint32_t {
    ZIP_LOCAL_SIGNATURE = 0x04034B50,           // local file header, PK 03 04
    ZIP_CENTRAL_SIGNATURE = 0x02014B50,         // central directory entry, PK 01 02
    ZIP_END_SIGNATURE = 0x06054B50,             // end of central directory record, PK 05 06
    ZIP_DESCRIPTOR_SIGNATURE = 0x08074B50,      // data descriptor (optional), PK 07 08
    ZIP_SPANNED_MARKER = 0x08074B50,            // the first four bytes of a spanned archive: the same bytes
    ZIP_SINGLE_SEGMENT_SIGNATURE = 0x30304B50,  // PK 30 30: a spanned archive that fitted on one disk
    ZIP64_END_SIGNATURE = 0x06064B50,           // ZIP64 end of central directory record
    ZIP64_LOCATOR_SIGNATURE = 0x07064B50,       // ZIP64 end record locator
};
enum { ZIP_SIGNATURE_SIZE = 4 };

// Where a field lies in a record read after its signature, as the stub reads them.
constexpr int AfterSignature(int offset) { return offset - ZIP_SIGNATURE_SIZE; }

// The stub's image must hold no signature (a ZIP tool scanning the package
// would take it for a record), so the stub stores only the three bytes after
// the "P" of each and puts the "P" in front at run time.
#define ZIP_SIGNATURE_LEAD 'P'
#define ZIP_LOCAL_TAIL "\x4B\x03\x04"
#define ZIP_CENTRAL_TAIL "\x4B\x01\x02"
#define ZIP_END_TAIL "\x4B\x05\x06"
#define ZIP_SPANNED_TAIL "\x4B\x07\x08"
#define ZIP_SINGLE_SEGMENT_TAIL "\x4B\x30\x30"

constexpr uint32_t ZipSignatureOf(const char* tail) {
    return uint32_t(uint8_t(ZIP_SIGNATURE_LEAD)) | uint32_t(uint8_t(tail[0])) << 8 | uint32_t(uint8_t(tail[1])) << 16 |
           uint32_t(uint8_t(tail[2])) << 24;
}
static_assert(ZipSignatureOf(ZIP_LOCAL_TAIL) == ZIP_LOCAL_SIGNATURE, "local tail");
static_assert(ZipSignatureOf(ZIP_CENTRAL_TAIL) == ZIP_CENTRAL_SIGNATURE, "central tail");
static_assert(ZipSignatureOf(ZIP_END_TAIL) == ZIP_END_SIGNATURE, "end tail");
static_assert(ZipSignatureOf(ZIP_SPANNED_TAIL) == ZIP_SPANNED_MARKER, "spanning tail");
static_assert(ZipSignatureOf(ZIP_SINGLE_SEGMENT_TAIL) == ZIP_SINGLE_SEGMENT_SIGNATURE, "single segment tail");

// Local file header: the name and the extra field follow, then the data.
enum {
    ZIP_LOCAL_VERSION_NEEDED = 4,    // version needed to extract
    ZIP_LOCAL_FLAGS = 6,             // general-purpose flags, ZIP_FLAG_*
    ZIP_LOCAL_METHOD = 8,            // compression method, ZIP_METHOD_*
    ZIP_LOCAL_TIME = 10,             // MS-DOS time of last modification
    ZIP_LOCAL_DATE = 12,             // MS-DOS date of last modification
    ZIP_LOCAL_CRC = 14,              // CRC-32 of the uncompressed data
    ZIP_LOCAL_COMPRESSED_SIZE = 18,  // bytes of data, encryption header included
    ZIP_LOCAL_UNCOMPRESSED_SIZE = 22,
    ZIP_LOCAL_NAME_LENGTH = 26,      // bytes of name
    ZIP_LOCAL_EXTRA_LENGTH = 28,     // bytes of extra field
    ZIP_LOCAL_RECORD_SIZE = 30,      // where the name begins
};

// Data descriptor, behind the data of an entry with ZIP_FLAG_DESCRIPTOR. The
// signature is optional in general; the extractor passes over exactly
// ZIP_DESCRIPTOR_RECORD_SIZE bytes, so the builder writes it signed.
enum {
    ZIP_DESCRIPTOR_CRC = 4,                 // CRC-32
    ZIP_DESCRIPTOR_COMPRESSED_SIZE = 8,     // 4 bytes, or 8 in a ZIP64 descriptor
    ZIP_DESCRIPTOR_UNCOMPRESSED_SIZE = 12,  // 4 bytes; in a ZIP64 descriptor 8 bytes at 16
    ZIP_DESCRIPTOR_RECORD_SIZE = 16,        // signed, 32-bit sizes
    ZIP64_DESCRIPTOR_RECORD_SIZE = 24,      // signed, 64-bit sizes
};

// Central directory entry: the name, the extra field and the comment follow.
enum {
    ZIP_CENTRAL_VERSION_MADE_BY = 4,      // system (high byte) and version of the writer
    ZIP_CENTRAL_VERSION_NEEDED = 6,
    ZIP_CENTRAL_FLAGS = 8,                // ZIP_FLAG_*
    ZIP_CENTRAL_METHOD = 10,              // ZIP_METHOD_*
    ZIP_CENTRAL_TIME = 12,                // MS-DOS time
    ZIP_CENTRAL_DATE = 14,                // MS-DOS date
    ZIP_CENTRAL_CRC = 16,
    ZIP_CENTRAL_COMPRESSED_SIZE = 20,     // ZIP64_MARKER: in the ZIP64 extra record
    ZIP_CENTRAL_UNCOMPRESSED_SIZE = 24,   // ZIP64_MARKER: in the ZIP64 extra record
    ZIP_CENTRAL_NAME_LENGTH = 28,
    ZIP_CENTRAL_EXTRA_LENGTH = 30,
    ZIP_CENTRAL_COMMENT_LENGTH = 32,
    ZIP_CENTRAL_DISK_START = 34,          // the disk of the local header; ZIP64_DISK_MARKER: in the extra
    ZIP_CENTRAL_INTERNAL_ATTRIBUTES = 36, // bit 0: text
    ZIP_CENTRAL_EXTERNAL_ATTRIBUTES = 38, // the host system's attributes
    ZIP_CENTRAL_LOCAL_OFFSET = 42,        // where the local header's signature lies
    ZIP_CENTRAL_RECORD_SIZE = 46,         // where the name begins
};

// End of central directory record: the comment follows.
enum {
    ZIP_END_DISK = 4,              // number of this disk
    ZIP_END_CENTRAL_DISK = 6,      // disk where the central directory starts
    ZIP_END_ENTRIES_ON_DISK = 8,   // central entries on this disk
    ZIP_END_ENTRIES = 10,          // central entries in all
    ZIP_END_CENTRAL_SIZE = 12,     // bytes of central directory
    ZIP_END_CENTRAL_OFFSET = 16,   // where it starts (in a package: from the start of the file)
    ZIP_END_COMMENT_LENGTH = 20,
    ZIP_END_RECORD_SIZE = 22,      // where the comment begins
};

// ZIP64 end record locator, right before the end record.
enum {
    ZIP64_LOCATOR_DISK = 4,        // disk of the ZIP64 end record
    ZIP64_LOCATOR_END_OFFSET = 8,  // where the ZIP64 end record lies, 8 bytes
    ZIP64_LOCATOR_DISKS = 16,      // disks in all
    ZIP64_LOCATOR_RECORD_SIZE = 20,
};

// ZIP64 end of central directory record (its fixed part).
enum {
    ZIP64_END_DISK = 16,               // 4 bytes
    ZIP64_END_CENTRAL_DISK = 20,       // 4 bytes
    ZIP64_END_ENTRIES_ON_DISK = 24,    // 8 bytes from here on
    ZIP64_END_ENTRIES = 32,
    ZIP64_END_CENTRAL_SIZE = 40,
    ZIP64_END_CENTRAL_OFFSET = 48,
    ZIP64_END_RECORD_MIN_SIZE = 56,
};

enum { ZIP_MAX_COMMENT = 0xFFFF, ZIP_MAX_ENTRIES = 0xFFFF };

// General-purpose flag bits.
enum : uint16_t {
    ZIP_FLAG_ENCRYPTED = 0x0001,          // traditional encryption (zip_cipher.h)
    ZIP_FLAG_DESCRIPTOR = 0x0008,         // CRC and sizes (also) in a data descriptor behind the data
    ZIP_FLAG_STRONG_ENCRYPTION = 0x0040,  // an encryption the extractor cannot read
    ZIP_FLAG_UTF8_NAME = 0x0800,          // the name is UTF-8, not the ANSI code page
    ZIP_FLAG_MASKED_HEADERS = 0x2000,     // local header values masked (central directory encryption)
};

// Compression methods.
enum : uint16_t {
    ZIP_METHOD_STORED = 0,
    ZIP_METHOD_DEFLATED = 8,
    ZIP_METHOD_AES = 99,  // AES encryption: refused
};

// "Version needed to extract": deflate, folders and traditional encryption; plain stored files.
enum : uint16_t { ZIP_VERSION_DEFLATE = 20, ZIP_VERSION_STORED = 10, ZIP_VERSION_ZIP64 = 45 };

// The ZIP64 extra record's header id.
enum : uint16_t { ZIP_EXTRA_ZIP64 = 0x0001 };
// A 32-bit field holding this value defers to the ZIP64 extra record; so does a 16-bit disk number of 0xFFFF.
enum : uint32_t { ZIP64_MARKER = 0xFFFFFFFF };
enum : uint16_t { ZIP64_DISK_MARKER = 0xFFFF };
