// Small hand-made ZIP archives, each with one fault where a test needs it.
#pragma once

#include <stdint.h>
#include <optional>
#include <string>
#include <vector>

struct FixtureEntry {
    std::string name;
    std::string data;  // stored as given (already compressed for method 8)
    uint16_t method = 0;
    uint16_t flags = 0;
    std::optional<uint32_t> uncompressedSize;  // default: the data's size
    std::optional<uint32_t> crc;               // default: CRC-32 of the data
    std::vector<uint8_t> centralExtra;
};

FixtureEntry Entry(const std::string& name, const std::string& data, uint16_t method = 0, uint16_t flags = 0);

struct FixtureZip {
    std::vector<uint8_t> bytes;
    std::vector<size_t> localOffsets;
    size_t centralOffset = 0;
    size_t endRecordOffset = 0;
};

// Local headers and data, the central directory and the end record; local and
// central fields alike, no data descriptors.
FixtureZip MakeZip(const std::vector<FixtureEntry>& entries);

// Raw deflate of the text, as a deflated entry stores it.
std::string Deflate(const std::string& text);
