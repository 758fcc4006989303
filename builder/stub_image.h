// The extractor stub as the builder takes it: a PE image that holds one
// SfxHeader, not yet completed by a builder.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "builder/pe_image.h"

struct StubImage {
    std::vector<uint8_t> bytes;
    PeImage image;
    size_t headerAt = 0;  // file offset of SfxHeader
};

// Reads and checks the stub; an empty path means stub32.exe beside this program.
StubImage ReadStubImage(const std::string& path);
