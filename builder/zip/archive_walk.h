// The archive walked as the extractor walks it: one signature at a time from
// archiveOffset, trusting each local header's sizes, passing over 16 bytes
// after data that has bit 3, until the end record.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

#include "builder/base/file_io.h"

// A local entry as the extractor reads it: its header's values, nothing else.
struct WalkedEntry {
    uint64_t offset = 0;  // of the signature
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
};

// Empty when the walk ends at an end record at endRecordOffset; otherwise why
// the extractor would stop. The local entries met on the way go to walked.
std::string WalkLikeExtractor(const InputFile& file, uint64_t archiveOffset, uint64_t endRecordOffset,
                              std::vector<WalkedEntry>* walked);
