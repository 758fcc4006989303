// The PE headers of a stub or a package: DOS header (e_lfanew at 60), PE
// signature, file header, optional header (PE32 or PE32+), section table.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

struct PeSection {
    std::string name;
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawOffset = 0;
    uint32_t characteristics = 0;
};

struct PeImage {
    uint32_t lfanew = 0;
    bool pe32Plus = false;
    uint16_t machine = 0;
    size_t optionalHeader = 0;  // file offset
    size_t sectionTable = 0;    // file offset
    uint32_t entryPoint = 0;
    uint32_t fileAlignment = 0;
    uint32_t sectionAlignment = 0;
    uint32_t sizeOfImage = 0;
    uint32_t sizeOfHeaders = 0;
    uint32_t certificateSize = 0;  // of an Authenticode signature; 0 when unsigned
    std::vector<PeSection> sections;
};

// Parses the headers at the start of a file; throws Refusal with the reason
// (without the file's name) when they are not those of a valid PE image.
PeImage ReadPeImage(const uint8_t* file, size_t size);

// v rounded up to a multiple of alignment.
uint64_t AlignUp(uint64_t v, uint64_t alignment);

// Where a section appended to the image begins in memory.
uint32_t NextSectionAddress(const PeImage& image);

// Adds a last section to the headers in file (which must hold them): its
// header after the others (refused when there is no room before the first
// section's data), one more section, SizeOfImage, SizeOfInitializedData, and
// CheckSum 0, since the file changes after this.
void AppendPeSection(std::vector<uint8_t>& file, const PeImage& image, const PeSection& section);

std::string DescribeMachine(const PeImage& image);
