// SfxHeader in a file's bytes: found by its magic, read and written field by
// field, and the stub CRC-32 computed exactly as the extractor's self-check
// computes it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

#include "format/package_header.h"

// Positions of the magic in the bytes, in order (at most limit of them).
std::vector<size_t> FindHeaderMagic(const uint8_t* bytes, size_t size, size_t limit);

SfxHeader ReadSfxHeader(const uint8_t* at);
// Writes every field but stubCrc, which is written last by WriteStubCrc.
void WriteSfxHeader(uint8_t* at, const SfxHeader& header);
void WriteStubCrc(uint8_t* headerAt, uint32_t crc);

// Where the self-check range starts for these flags, read from prefix.
uint64_t StubCrcStart(const uint8_t* prefix, size_t size, uint32_t flags);

// The CRC-32 over prefix (the file from 0 up to archiveOffset) from
// StubCrcStart on, with the 4 bytes after the first magic taken as 0. False
// when the range is empty or holds no magic, where the extractor gives up.
bool ComputeStubCrc(const uint8_t* prefix, size_t size, uint32_t flags, uint32_t* crc);

// The names of the set SfxFlags bits, and of unknown bits in hex.
std::string DescribeFlags(uint32_t flags);

// The last section's characteristics: initialised data, readable, writable,
// executable, discardable.
enum : uint32_t { SFX_SECTION_CHARACTERISTICS = 0xE2000040 };

// The extractor moves through its file with signed 32-bit offsets.
enum : uint64_t { PACKAGE_MAX_SIZE = 0x7FFFFFFF };
