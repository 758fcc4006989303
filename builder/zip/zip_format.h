// ZIP records as the builder reads and writes them (all numbers little-endian),
// and the entry record that carries one archive member from reader to writer.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

enum : uint32_t {
    ZIP_LOCAL_SIGNATURE = 0x04034B50,
    ZIP_CENTRAL_SIGNATURE = 0x02014B50,
    ZIP_END_SIGNATURE = 0x06054B50,
    ZIP_DESCRIPTOR_SIGNATURE = 0x08074B50,
    ZIP_SPANNED_MARKER = 0x08074B50,  // the first four bytes of a spanned archive
    ZIP_SINGLE_SEGMENT_SIGNATURE = 0x30304B50,
    ZIP64_END_SIGNATURE = 0x06064B50,
    ZIP64_LOCATOR_SIGNATURE = 0x07064B50,
};

// Whole record sizes, signature included.
enum {
    ZIP_LOCAL_RECORD_SIZE = 30,
    ZIP_CENTRAL_RECORD_SIZE = 46,
    ZIP_END_RECORD_FULL_SIZE = 22,
    ZIP_DESCRIPTOR_RECORD_SIZE = 16,
    ZIP64_LOCATOR_RECORD_SIZE = 20,
    ZIP64_END_RECORD_MIN_SIZE = 56,
    ZIP_MAX_COMMENT = 0xFFFF,
    ZIP_MAX_ENTRIES = 0xFFFF,
};

// General-purpose flag bits.
enum : uint16_t {
    ZIP_FLAG_ENCRYPTED = 0x0001,
    ZIP_FLAG_DESCRIPTOR = 0x0008,
    ZIP_FLAG_STRONG_ENCRYPTION = 0x0040,
    ZIP_FLAG_UTF8_NAME = 0x0800,
    ZIP_FLAG_MASKED_HEADERS = 0x2000,
};

enum : uint16_t {
    ZIP_METHOD_STORED = 0,
    ZIP_METHOD_DEFLATED = 8,
    ZIP_METHOD_AES = 99,
};

// "Version needed to extract": deflate, folders and traditional encryption; plain stored files.
enum : uint16_t { ZIP_VERSION_DEFLATE = 20, ZIP_VERSION_STORED = 10, ZIP_VERSION_ZIP64 = 45 };

enum : uint16_t { ZIP_EXTRA_ZIP64 = 0x0001 };
// A 32-bit field holding this value defers to the ZIP64 extra field.
enum : uint32_t { ZIP64_MARKER = 0xFFFFFFFF };

// One archive member. Sizes and CRC are the central directory's, with ZIP64
// fields resolved; the local values are kept as read because the extractor
// trusts them and the check compares them.
struct ZipEntry {
    std::string name;
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    std::vector<uint8_t> localExtra;    // without any ZIP64 record
    std::vector<uint8_t> centralExtra;  // without any ZIP64 record
    std::string comment;

    uint64_t localOffset = 0;  // in the source file, where the local header's signature lies
    uint64_t dataOffset = 0;   // in the source file
    uint32_t localCrc = 0;
    uint64_t localCompressedSize = 0;
    uint64_t localUncompressedSize = 0;
    bool localDeferred = false;  // bit 3 with CRC or sizes left at 0 in the local header
    bool hadZip64 = false;       // a ZIP64 extra field stood in for a size
    uint32_t descriptorSize = 0;  // bytes of the data descriptor after the data; 0 for none
    bool descriptorSigned = false;

    bool folder = false;  // the extractor takes the name for a folder (entry_names.h)

    bool IsFolder() const { return folder; }
    bool IsEncrypted() const { return (flags & ZIP_FLAG_ENCRYPTED) != 0; }
};

struct ZipArchive {
    std::vector<ZipEntry> entries;  // in the order of their local headers
    std::string comment;
    uint64_t endRecordOffset = 0;   // where the end-of-central-directory signature lies
    uint64_t centralOffset = 0;     // where the central directory lies
    uint64_t centralSize = 0;
    int64_t offsetShift = 0;        // what had to be added to the stored offsets to find the records
    bool hasZip64End = false;
};
