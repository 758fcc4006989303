// A spanned set walked as the extractor walks it: one signature at a time,
// moving on to the next volume whenever a read comes up short (a partial
// signature or a cut local header is dropped and read again from the next
// volume), stepping over unknown bytes 4 at a time, reading entry data across
// volume ends, and stopping at the first central directory entry.
#pragma once

#include "builder/zip/code_page.h"

#include <stdint.h>
#include <string>
#include <vector>

#include "builder/base/file_io.h"
#include "builder/span/span_plan.h"

// A volume's part of the archive: size bytes of file from begin on.
struct VolumePart {
    const InputFile* file = nullptr;
    uint64_t begin = 0;
    uint64_t size = 0;
};
using VolumeParts = std::vector<VolumePart>;

struct WalkedLocalEntry {
    std::string name;
    SpanPosition header;  // where its signature lies
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;    // the password check byte's source with a data descriptor
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    SpanPosition data;  // its first byte (an encryption header's, when it has one)
    std::vector<uint8_t> aesExtra;  // an AES entry's extra field, which the extractor reads
};

struct SpanWalk {
    std::vector<WalkedLocalEntry> entries;
    SpanPosition centralStart;
    std::string error;  // empty when the walk reached the central directory
};

// Names are read as the code page reads them: which entries are folders.
SpanWalk WalkSpanLikeExtractor(const VolumeParts& volumes, const TargetCodePage& page);
