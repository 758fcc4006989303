// The extractor stub as the builder takes it: a PE image that holds one
// SfxHeader, not yet completed by a builder.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "builder/pe/pe_image.h"

struct StubImage {
    std::vector<uint8_t> bytes;
    PeImage image;
    size_t headerAt = 0;  // file offset of SfxHeader
};

// Reads and checks the stub. An empty path means the default stub,
// stub32.exe, looked for relative to this program's own file: first beside
// it, then in the folder where an install puts it (VELLOX_STUB_DIR from the
// program's folder, ../share/vellox by default). The build tree keeps a copy
// there too, so every builder finds its stub, also after its prefix moved.
StubImage ReadStubImage(const std::string& path);
