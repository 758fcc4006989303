/*
 * Builds the front of a package in two steps. PlaceStubPart fixes where the stub's own last
 * section and the archive start, so the archive can be written first. The caller then fills in the
 * remaining layout fields. MakeStubPart produces bytes 0 up to archiveOffset: the stub, zero fill,
 * the command block, an appended section header, and the completed SfxHeader, with the check value
 * written last.
 */
#include "builder/package/stub_part.h"

#include <algorithm>

#include "builder/base/errors.h"
#include "builder/package/package_header.h"

StubPartLayout PlaceStubPart(const StubImage& stub, size_t commandBlockSize) {
    StubPartLayout layout;
    uint64_t alignment = std::max<uint64_t>(SFX_SECTION_ALIGNMENT, stub.image.fileAlignment);
    // With a combined alignment of 512, a stub of 70000 bytes gets its section at 70144.
    layout.sectionOffset = AlignUp(stub.bytes.size(), alignment);
    layout.archiveOffset = layout.sectionOffset + commandBlockSize;
    return layout;
}

std::vector<uint8_t> MakeStubPart(const StubImage& stub, const std::vector<uint8_t>& commandBlock,
                                  const StubPartLayout& layout, bool withCrc) {
    std::vector<uint8_t> part = stub.bytes;
    part.resize(size_t(layout.sectionOffset), 0);
    part.insert(part.end(), commandBlock.begin(), commandBlock.end());

    PeSection section;
    section.name = SFX_SECTION_NAME;
    section.virtualAddress = NextSectionAddress(stub.image);
    // Virtual size covers the used contents; raw size also covers the zero fill.
    section.virtualSize = uint32_t(layout.usedEnd - layout.sectionOffset);
    section.rawOffset = uint32_t(layout.sectionOffset);
    section.rawSize = uint32_t(layout.end - layout.sectionOffset);
    section.characteristics = SFX_SECTION_CHARACTERISTICS;
    AppendPeSection(part, stub.image, section);

    uint8_t* at = &part[stub.headerAt];
    SfxHeader header = ReadSfxHeader(at);
    header.archiveOffset = uint32_t(layout.archiveOffset);
    header.commandBlockOffset = uint32_t(layout.sectionOffset);
    header.endRecordOffset = uint32_t(layout.endRecordOffset);
    header.totalSize = uint32_t(layout.totalSize);
    header.flags = layout.flags;
    header.codePage = layout.codePage;
    header.completeMarker = SFX_COMPLETE_MARKER;
    header.reserved2 = SFX_BUILT_RESERVED2;
    header.entryPoint = stub.image.entryPoint;
    WriteSfxHeader(at, header);

    // Without withCrc the field is written as 0.
    uint32_t crc = 0;
    if (withCrc && !ComputeStubCrc(part.data(), part.size(), layout.flags, &crc)) {
        throw Refusal("the stub part is too short for its self-check range");
    }
    WriteStubCrc(at, crc);
    return part;
}
