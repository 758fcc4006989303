// A second, independent reading of a package, written from the format's
// description: the header found by its magic, the PE section table, and the
// archive walked the way the extractor walks it.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct SectionView {
    std::string name;
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset, characteristics;
};

struct PackageView {
    std::vector<uint8_t> bytes;
    size_t headerAt = 0;
    uint32_t stubCrc = 0, archiveOffset = 0, commandBlockOffset = 0, endRecordOffset = 0, totalSize = 0, flags = 0;
    uint16_t completeMarker = 0;
    uint32_t reserved44 = 0, entryPoint = 0;
    std::vector<std::string> strings;  // the command block's five strings

    uint32_t lfanew = 0;
    uint32_t peEntryPoint = 0, fileAlignment = 0, sectionAlignment = 0, sizeOfImage = 0, checkSum = 0;
    std::vector<SectionView> sections;
};

// Fails the running test (and returns what it has) when the package cannot be read.
PackageView ReadPackage(const std::string& path);

// CRC-32 over the file from 0 (or e_lfanew + 248) up to archiveOffset, the
// stubCrc field taken as 0.
uint32_t StubCrcOf(const PackageView& package, bool skipPeHeaders);

struct WalkedEntry {
    std::string name;
    uint16_t flags, method, dosTime, dosDate;
    uint32_t crc, compressedSize, uncompressedSize;
    uint32_t offset;  // of the local header: where it is, or where the central entry says
};

// Walks from archiveOffset through local headers, data and 16-byte
// descriptors, central entries and the end record, expecting the end record
// at endRecordOffset and every local header to agree with its central entry.
// Adds a test failure for anything the extractor could not walk.
std::vector<WalkedEntry> WalkPackage(const PackageView& package);
