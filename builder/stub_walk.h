// The archive walked as the extractor walks it: one signature at a time from
// archiveOffset, trusting each local header's sizes, passing over 16 bytes
// after data that has bit 3, until the end record.
#pragma once

#include <stdint.h>
#include <string>

#include "builder/file_io.h"

// Empty when the walk ends at an end record at endRecordOffset; otherwise why
// the extractor would stop.
std::string WalkLikeExtractor(const InputFile& file, uint64_t archiveOffset, uint64_t endRecordOffset);
