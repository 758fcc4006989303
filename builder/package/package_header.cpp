/*
 * Locates, decodes and encodes SfxHeader in a package's bytes, each field little-endian at its
 * offsetof within the struct, and computes the stub's self-check CRC-32 with zlib. WriteSfxHeader
 * leaves stubCrc alone so that WriteStubCrc can write it last, once the prefix is final.
 * ComputeStubCrc zeroes that field in its own copy, so the result never depends on the value
 * already stored there.
 */
#include "builder/package/package_header.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>

#include "builder/base/little_endian.h"

namespace {

const uint8_t kMagic[SFX_MAGIC_SIZE] = SFX_MAGIC_BYTES;

struct FlagName {
    uint32_t bit;
    const char* name;
};

// DescribeFlags names bits in this table's order, not in bit order.
const FlagName kFlagNames[] = {
    {SFX_OVERWRITE_DEFAULT, "SFX_OVERWRITE_DEFAULT"},
    {SFX_CUSTOM_TITLE, "SFX_CUSTOM_TITLE"},
    {SFX_ASK_PASSWORD, "SFX_ASK_PASSWORD"},
    {SFX_UNATTENDED, "SFX_UNATTENDED"},
    {SFX_CRC_SKIP_PE_HEADERS, "SFX_CRC_SKIP_PE_HEADERS"},
    {SFX_SPANNED, "SFX_SPANNED"},
    {SFX_ALL_VOLUMES_EXE, "SFX_ALL_VOLUMES_EXE"},
    {SFX_SETUP_TITLE, "SFX_SETUP_TITLE"},
    {SFX_STARTUP_QUESTION, "SFX_STARTUP_QUESTION"},
    {SFX_STARTUP_OKCANCEL, "SFX_STARTUP_OKCANCEL"},
    {SFX_KNOWN_FOLDER, "SFX_KNOWN_FOLDER"},
    {SFX_RUN_AFTER, "SFX_RUN_AFTER"},
};

}  // namespace

std::vector<size_t> FindHeaderMagic(const uint8_t* bytes, size_t size, size_t limit) {
    std::vector<size_t> found;
    const uint8_t* end = bytes + size;
    // Each search resumes one byte past the last hit, so overlapping occurrences are all found. A
    // limit of 0 returns none.
    for (const uint8_t* at = bytes; found.size() < limit;) {
        at = std::search(at, end, kMagic, kMagic + SFX_MAGIC_SIZE);
        if (at == end) break;
        found.push_back(size_t(at - bytes));
        ++at;
    }
    return found;
}

SfxHeader ReadSfxHeader(const uint8_t* at) {
    SfxHeader header{};
    // The magic is copied as found and is not compared here.
    memcpy(header.magic, at, SFX_MAGIC_SIZE);
    header.stubCrc = GetLe32(at + offsetof(SfxHeader, stubCrc));
    header.archiveOffset = GetLe32(at + offsetof(SfxHeader, archiveOffset));
    header.commandBlockOffset = GetLe32(at + offsetof(SfxHeader, commandBlockOffset));
    header.endRecordOffset = GetLe32(at + offsetof(SfxHeader, endRecordOffset));
    header.totalSize = GetLe32(at + offsetof(SfxHeader, totalSize));
    header.flags = GetLe32(at + offsetof(SfxHeader, flags));
    header.codePage = GetLe16(at + offsetof(SfxHeader, codePage));
    header.completeMarker = GetLe16(at + offsetof(SfxHeader, completeMarker));
    header.reserved2 = GetLe32(at + offsetof(SfxHeader, reserved2));
    header.entryPoint = GetLe32(at + offsetof(SfxHeader, entryPoint));
    return header;
}

void WriteSfxHeader(uint8_t* at, const SfxHeader& header) {
    PutLe32(at + offsetof(SfxHeader, archiveOffset), header.archiveOffset);
    PutLe32(at + offsetof(SfxHeader, commandBlockOffset), header.commandBlockOffset);
    PutLe32(at + offsetof(SfxHeader, endRecordOffset), header.endRecordOffset);
    PutLe32(at + offsetof(SfxHeader, totalSize), header.totalSize);
    PutLe32(at + offsetof(SfxHeader, flags), header.flags);
    PutLe16(at + offsetof(SfxHeader, codePage), header.codePage);
    PutLe16(at + offsetof(SfxHeader, completeMarker), header.completeMarker);
    PutLe32(at + offsetof(SfxHeader, reserved2), header.reserved2);
    PutLe32(at + offsetof(SfxHeader, entryPoint), header.entryPoint);
}

void WriteStubCrc(uint8_t* headerAt, uint32_t crc) { PutLe32(headerAt + offsetof(SfxHeader, stubCrc), crc); }

uint64_t StubCrcStart(const uint8_t* prefix, size_t size, uint32_t flags) {
    // Without SFX_CRC_SKIP_PE_HEADERS the range starts at byte 0. With it, the range starts at the
    // 32-bit value at PE_LFANEW_OFFSET plus SFX_PE_HEADERS_SIZE. A prefix too short to hold that
    // value gives size, an empty range.
    if (!(flags & SFX_CRC_SKIP_PE_HEADERS)) return 0;
    if (size < PE_LFANEW_OFFSET + 4) return size;
    return uint64_t(GetLe32(prefix + PE_LFANEW_OFFSET)) + SFX_PE_HEADERS_SIZE;
}

bool ComputeStubCrc(const uint8_t* prefix, size_t size, uint32_t flags, uint32_t* crc) {
    std::vector<size_t> magic = FindHeaderMagic(prefix, size, 1);
    uint64_t start = StubCrcStart(prefix, size, flags);
    // A start equal to size is allowed and gives crc32 of no bytes, which is 0.
    if (size == 0 || magic.empty() || start > size) return false;
    // The stubCrc field is zeroed only in this copy. The i < size test stops a header cut off by
    // the end of the prefix from being written past it.
    std::vector<uint8_t> range(prefix, prefix + size);
    size_t field = magic[0] + offsetof(SfxHeader, stubCrc);
    for (size_t i = field; i < field + sizeof(uint32_t) && i < size; ++i) range[i] = 0;
    *crc = uint32_t(crc32(0, range.data() + start, uInt(size - start)));
    return true;
}

std::string DescribeFlags(uint32_t flags) {
    std::string names;
    for (const FlagName& flag : kFlagNames) {
        if (!(flags & flag.bit)) continue;
        names += names.empty() ? "" : " ";
        names += flag.name;
        // Named bits are cleared as they are printed, so only unknown bits are left over. These
        // follow as one eight-digit hex value, and no bits at all gives "(none)".
        flags &= ~flag.bit;
    }
    if (flags != 0) {
        char unknown[32];
        snprintf(unknown, sizeof unknown, "%s0x%08X", names.empty() ? "" : " ", unsigned(flags));
        names += unknown;
    }
    return names.empty() ? "(none)" : names;
}
