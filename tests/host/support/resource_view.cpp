/*
 * Reads a PE file's resources straight from its bytes. Data directory entries are found through
 * the optional header, and virtual addresses are turned into file offsets through the section
 * table. ReadResourceEntries descends the resource tree's three levels (type, name, language) and
 * copies every data blob. ResourceData then picks one of those blobs. ReadVersionView recursively
 * walks the version resource's nodes to collect the fixed version numbers and the string-table
 * texts.
 */
#include "support/resource_view.h"

#include <gtest/gtest.h>

#include "support/tools.h"

namespace {

size_t DirectoriesAt(const std::vector<uint8_t>& f) {
    uint32_t pe = Le32(f, 60);
    size_t optional = pe + 24;
    // The data directories start 112 bytes into a PE32+ optional header (magic 0x20B) and 96 bytes
    // into a PE32 one.
    return optional + (Le16(f, optional) == 0x20B ? 112 : 96);
}

// The file offset of an address, through the section table; 0 when none holds it.
size_t FileOffset(const std::vector<uint8_t>& f, uint32_t address, uint32_t size) {
    uint32_t pe = Le32(f, 60);
    size_t table = pe + 24 + Le16(f, pe + 20);
    for (size_t i = 0; i < Le16(f, pe + 6); ++i) {
        size_t s = table + i * 40;
        uint32_t va = Le32(f, s + 12), rawSize = Le32(f, s + 16), rawOffset = Le32(f, s + 20);
        // Uses 64-bit sums so that address + size cannot wrap. Only the section's raw data counts,
        // so addresses in a section's zero-filled tail, which has no bytes in the file, are not
        // found.
        if (address >= va && address + uint64_t(size) <= uint64_t(va) + rawSize) {
            size_t at = rawOffset + (address - va);
            // A match whose bytes would run past the end of the file is skipped, and the search
            // moves on to later sections.
            if (at + size <= f.size()) return at;
        }
    }
    return 0;
}

// UTF-16 code units of the Basic Multilingual Plane to UTF-8.
std::string Utf8(const std::vector<uint8_t>& b, size_t at, size_t units) {
    std::string out;
    for (size_t i = 0; i < units; ++i) {
        // For example, unit 0xE9 becomes the two bytes C3 A9, and 0x20AC becomes E2 82 AC.
        uint32_t c = Le16(b, at + 2 * i);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Rounds up to a multiple of 4, for example 13 → 16 and 16 → 16.
size_t Align4(size_t v) { return (v + 3) & ~size_t(3); }

// A version node at `at`: key, value, children. Returns the end of the node.
size_t ReadNode(const std::vector<uint8_t>& b, size_t at, int depth, std::string parentKey, VersionView& view) {
    size_t length = Le16(b, at), valueLength = Le16(b, at + 2), type = Le16(b, at + 4);
    size_t keyUnits = 0;
    while (Le16(b, at + 6 + 2 * keyUnits) != 0) ++keyUnits;
    std::string key = Utf8(b, at + 6, keyUnits);
    // A node holds its length, value length and type, then the NUL-ended UTF-16 key. The + 2 skips
    // the key's terminator, and the value starts at the next 4-byte boundary.
    size_t value = Align4(at + 6 + 2 * keyUnits + 2);
    if (depth == 0) {
        EXPECT_EQ(key, "VS_VERSION_INFO");
        EXPECT_EQ(valueLength, 52u);
        EXPECT_EQ(Le32(b, value), 0xFEEF04BDu);
        view.fileVersionMs = Le32(b, value + 8);
        view.fileVersionLs = Le32(b, value + 12);
        view.productVersionMs = Le32(b, value + 16);
        view.productVersionLs = Le32(b, value + 20);
    }
    // Depth 1 is StringFileInfo or VarFileInfo, depth 2 a string table, and depth 3 a single
    // string. So only strings under StringFileInfo are collected.
    if (depth == 3 && parentKey == "StringFileInfo") {
        EXPECT_EQ(type, 1u) << key;
        // For text nodes, valueLength counts 16-bit units, and the trailing NUL units are trimmed
        // off.
        size_t units = valueLength;
        while (units > 0 && Le16(b, value + 2 * (units - 1)) == 0) --units;
        view.texts[key] = Utf8(b, value, units);
    }
    // Type 1 marks a text value, so its length in units is doubled to get bytes.
    size_t child = Align4(value + (type == 1 ? 2 * valueLength : valueLength));
    while (child < at + length) {
        size_t next = ReadNode(b, child, depth + 1, depth == 1 ? key : parentKey, view);
        // Stops if a child reports no progress, so that a zero length cannot loop forever.
        if (next <= child) break;
        child = Align4(next);
    }
    return at + length;
}

}  // namespace

DirectoryView ReadDataDirectory(const std::vector<uint8_t>& f, int index) {
    size_t at = DirectoriesAt(f) + size_t(index) * 8;
    return {Le32(f, at), Le32(f, at + 4)};
}

std::vector<ResourceEntry> ReadResourceEntries(const std::vector<uint8_t>& f) {
    std::vector<ResourceEntry> entries;
    DirectoryView resources = ReadDataDirectory(f, 2);
    size_t root = FileOffset(f, resources.address, resources.size);
    if (root == 0) {
        ADD_FAILURE() << "no resource directory within the file";
        return entries;
    }
    auto entriesOf = [&](size_t directory, auto&& each) {
        // The named-entry count and the numbered-entry count sit at offsets 12 and 14. The 8-byte
        // entries follow the 16-byte directory header.
        size_t count = size_t(Le16(f, directory + 12)) + Le16(f, directory + 14);
        for (size_t i = 0; i < count; ++i) each(Le32(f, directory + 16 + 8 * i), Le32(f, directory + 20 + 8 * i));
    };
    entriesOf(root, [&](uint32_t type, uint32_t typeDir) {
        // The high bit marks a subdirectory, and its offset, once masked, is measured from the
        // resource root.
        entriesOf(root + (typeDir & 0x7FFFFFFF), [&](uint32_t name, uint32_t nameDir) {
            entriesOf(root + (nameDir & 0x7FFFFFFF), [&](uint32_t language, uint32_t dataEntry) {
                size_t entry = root + dataEntry;
                uint32_t address = Le32(f, entry), size = Le32(f, entry + 4);
                size_t at = FileOffset(f, address, size);
                // A high bit in the type or name means a named entry, which this reader does not
                // accept.
                if (at == 0 || (type | name) & 0x80000000) {
                    ADD_FAILURE() << "resource " << type << "/" << name << " is named or lies outside the file";
                    return;
                }
                entries.push_back({uint16_t(type), uint16_t(name), uint16_t(language),
                                   std::vector<uint8_t>(f.begin() + long(at), f.begin() + long(at + size))});
            });
        });
    });
    return entries;
}

std::vector<uint8_t> ResourceData(const std::vector<ResourceEntry>& entries, uint16_t type, uint16_t name) {
    for (const ResourceEntry& e : entries) {
        // A name of 0 matches any name, so the first resource of that type is returned.
        if (e.type == type && (name == 0 || e.name == name)) return e.data;
    }
    return {};
}

VersionView ReadVersionView(const std::vector<uint8_t>& resource) {
    VersionView view;
    if (resource.size() < 6) {
        ADD_FAILURE() << "no version resource";
        return view;
    }
    // The root node's length must cover the whole resource exactly.
    EXPECT_EQ(ReadNode(resource, 0, 0, "", view), resource.size());
    return view;
}
