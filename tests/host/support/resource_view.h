// A second, independent reading of a PE file's resources, written from the
// format's description: the numbered resources of the resource directory,
// the icon group and the version resource's numbers and texts.
#pragma once

#include <stdint.h>
#include <map>
#include <string>
#include <vector>

struct ResourceEntry {
    uint16_t type, name, language;
    std::vector<uint8_t> data;
};

// Every numbered resource of the file; adds a test failure for anything
// that does not lie within the file.
std::vector<ResourceEntry> ReadResourceEntries(const std::vector<uint8_t>& file);

// The data of the first resource of this type (and name, unless 0); empty when none.
std::vector<uint8_t> ResourceData(const std::vector<ResourceEntry>& entries, uint16_t type, uint16_t name = 0);

struct VersionView {
    uint32_t fileVersionMs = 0, fileVersionLs = 0, productVersionMs = 0, productVersionLs = 0;
    std::map<std::string, std::string> texts;  // of every string table, in UTF-8
};

VersionView ReadVersionView(const std::vector<uint8_t>& resource);

// The address and size of data directory index (5: base relocations).
struct DirectoryView {
    uint32_t address = 0, size = 0;
};
DirectoryView ReadDataDirectory(const std::vector<uint8_t>& file, int index);
