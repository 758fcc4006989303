/*
 * Loads a built package file into memory and finds its header by the magic bytes, so that tests
 * can read, overwrite and re-checksum that header or damage other bytes on purpose. Every change
 * goes to the in-memory copy, and Save writes it back over the same path. The constructor throws
 * when the magic is absent, so every other method may assume headerAt_ is valid.
 */
#include "tests/common/package_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

PackageFile::PackageFile(const std::string& windowsPath) : path_(windowsPath) {
    std::ifstream in(windowsPath, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    bytes_ = content.str();
    static const char magic[] = SFX_MAGIC_BYTES;
    // The first match counts as the header.
    headerAt_ = bytes_.find(std::string(magic, SFX_MAGIC_SIZE));
    if (headerAt_ == std::string::npos) {
        throw std::runtime_error("no package header in " + windowsPath);
    }
}

SfxHeader PackageFile::Header() const {
    SfxHeader header;
    std::memcpy(&header, bytes_.data() + headerAt_, sizeof header);
    return header;
}

void PackageFile::SetHeader(const SfxHeader& header) {
    std::memcpy(&bytes_[headerAt_], &header, sizeof header);
}

uint32_t PackageFile::PeOffset() const {
    uint32_t lfanew;
    std::memcpy(&lfanew, bytes_.data() + PE_LFANEW_OFFSET, sizeof lfanew);
    return lfanew;
}

void PackageFile::RecomputeStubCrc() {
    SfxHeader header = Header();
    // stubCrc is zeroed in the bytes before the CRC runs, so when the header lies inside the
    // checked range its CRC field counts as zero.
    header.stubCrc = 0;
    SetHeader(header);
    // The checked range ends at archiveOffset, and with the flag set it starts just past the PE
    // headers instead of at byte 0.
    size_t start = (header.flags & SFX_CRC_SKIP_PE_HEADERS) ? PeOffset() + SFX_PE_HEADERS_SIZE : 0;
    header.stubCrc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes_.data() + start), header.archiveOffset - start));
    SetHeader(header);
}

size_t PackageFile::SectionPaddingOffset() const {
    uint32_t pe = PeOffset();
    uint16_t sections;
    uint16_t optionalSize;
    std::memcpy(&sections, bytes_.data() + pe + 6, sizeof sections);
    std::memcpy(&optionalSize, bytes_.data() + pe + 20, sizeof optionalSize);
    // PE layout: NumberOfSections at +6 and SizeOfOptionalHeader at +20; the section table follows
    // the 4-byte signature, the 20-byte file header and the optional header.
    size_t table = pe + 24 + optionalSize;
    for (uint16_t i = 0; i < sections; ++i) {
        const char* entry = bytes_.data() + table + i * 40;
        uint32_t virtualSize, rawSize, rawOffset;
        std::memcpy(&virtualSize, entry + 8, 4);
        std::memcpy(&rawSize, entry + 16, 4);
        std::memcpy(&rawOffset, entry + 20, 4);
        // This needs at least two bytes of fill and skips the package's own section. Example:
        // virtualSize 0x1200, rawSize 0x1400, rawOffset 0x400 gives 0x1601.
        if (rawSize > virtualSize + 1 && std::string(entry, 8).rfind(SFX_SECTION_NAME, 0) != 0) {
            return rawOffset + virtualSize + 1;
        }
    }
    throw std::runtime_error("no section with zero fill in " + path_);
}

void PackageFile::Save() const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
}
