// The entry record that carries one archive member from reader to writer
// (the records themselves: format/zip_records.h).
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

#include "format/zip_records.h"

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
