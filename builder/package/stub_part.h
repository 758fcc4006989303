// The stub part of a package: the stub's file, zero fill up to a last PE
// section of its own, and the command block at the start of that section,
// with the headers and SfxHeader completed and stubCrc computed last.
#pragma once

#include <stdint.h>
#include <vector>

#include "builder/package/stub_image.h"

struct StubPartLayout {
    uint64_t sectionOffset = 0;  // also commandBlockOffset
    uint64_t archiveOffset = 0;  // where the command block ends
    uint64_t usedEnd = 0;        // where the section's contents end: its virtual size
    uint64_t end = 0;            // after the zero fill: its raw size
    uint64_t endRecordOffset = 0;
    uint64_t totalSize = 0;
    uint32_t flags = 0;
    uint16_t codePage = 0;  // the texts' and the names' ANSI code page
};

// Where the last section and the archive begin for a command block of this
// size; the other fields are left to the caller.
StubPartLayout PlaceStubPart(const StubImage& stub, size_t commandBlockSize);

// The file from 0 up to archiveOffset.
std::vector<uint8_t> MakeStubPart(const StubImage& stub, const std::vector<uint8_t>& commandBlock,
                                  const StubPartLayout& layout, bool withCrc);
