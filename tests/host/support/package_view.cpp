/*
 * Parses a built package file into a PackageView and checks its archive. ReadPackage finds the
 * header by searching for the magic bytes, then reads the header's little-endian fields, the
 * NUL-ended command strings that lie between commandBlockOffset and archiveOffset, and the PE
 * header fields and section table. StubCrcOf recomputes the stub checksum from those bytes.
 * WalkPackage walks the ZIP records from archiveOffset, then compares each local header with the
 * central entry at the same index. Problems become gtest failures, and each function returns
 * whatever it had gathered up to that point.
 */
#include "support/package_view.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "format/package_header.h"
#include "format/package_limits.h"
#include "format/zip_parse.h"
#include "support/tools.h"

namespace {

const uint8_t kMagic[SFX_MAGIC_SIZE] = SFX_MAGIC_BYTES;

}  // namespace

PackageView ReadPackage(const std::string& path) {
    PackageView p;
    p.bytes = ReadBytes(path);
    const std::vector<uint8_t>& b = p.bytes;
    auto magic = std::search(b.begin(), b.end(), kMagic, kMagic + SFX_MAGIC_SIZE);
    // The first match is taken as the header, and at least sizeof(SfxHeader) bytes must follow it
    // so that every field read below stays inside the file.
    if (magic == b.end() || size_t(b.end() - magic) < sizeof(SfxHeader)) {
        ADD_FAILURE() << path << ": no header";
        return p;
    }
    p.headerAt = size_t(magic - b.begin());
    size_t h = p.headerAt;
    p.stubCrc = Le32(b, h + offsetof(SfxHeader, stubCrc));
    p.archiveOffset = Le32(b, h + offsetof(SfxHeader, archiveOffset));
    p.commandBlockOffset = Le32(b, h + offsetof(SfxHeader, commandBlockOffset));
    p.endRecordOffset = Le32(b, h + offsetof(SfxHeader, endRecordOffset));
    p.totalSize = Le32(b, h + offsetof(SfxHeader, totalSize));
    p.flags = Le32(b, h + offsetof(SfxHeader, flags));
    p.completeMarker = Le16(b, h + offsetof(SfxHeader, completeMarker));
    p.reserved44 = Le32(b, h + offsetof(SfxHeader, reserved2));
    p.entryPoint = Le32(b, h + offsetof(SfxHeader, entryPoint));

    size_t at = p.commandBlockOffset;
    // Reads at most COMMAND_STRING_COUNT strings and never reads past archiveOffset. A string with
    // no NUL ends at archiveOffset. If commandBlockOffset is not below archiveOffset, no strings
    // are read.
    for (int i = 0; i < COMMAND_STRING_COUNT && at < p.archiveOffset; ++i) {
        size_t end = at;
        while (end < p.archiveOffset && b[end] != 0) ++end;
        p.strings.emplace_back(b.begin() + long(at), b.begin() + long(end));
        // The + 1 steps over the NUL terminator to the start of the next string.
        at = end + 1;
    }

    p.lfanew = Le32(b, PE_LFANEW_OFFSET);
    // The optional header starts 24 bytes after e_lfanew: a 4-byte PE signature followed by the
    // 20-byte file header.
    size_t optional = p.lfanew + 24;
    p.peEntryPoint = Le32(b, optional + 16);
    p.sectionAlignment = Le32(b, optional + 32);
    p.fileAlignment = Le32(b, optional + 36);
    p.sizeOfImage = Le32(b, optional + 56);
    p.checkSum = Le32(b, optional + 64);
    // The section table follows the optional header, whose size is stored at e_lfanew + 20. The
    // section count is at e_lfanew + 6, and each table entry is 40 bytes.
    size_t table = optional + Le16(b, p.lfanew + 20);
    for (size_t i = 0; i < Le16(b, p.lfanew + 6); ++i) {
        size_t s = table + i * 40;
        SectionView section;
        // A section name fills up to 8 bytes and has no NUL when it uses all eight, so strnlen
        // caps the length at 8.
        section.name.assign(reinterpret_cast<const char*>(&b.at(s)), strnlen(reinterpret_cast<const char*>(&b.at(s)), 8));
        section.virtualSize = Le32(b, s + 8);
        section.virtualAddress = Le32(b, s + 12);
        section.rawSize = Le32(b, s + 16);
        section.rawOffset = Le32(b, s + 20);
        section.characteristics = Le32(b, s + 36);
        p.sections.push_back(section);
    }
    return p;
}

uint32_t StubCrcOf(const PackageView& package, bool skipPeHeaders) {
    std::vector<uint8_t> range(package.bytes.begin(), package.bytes.begin() + package.archiveOffset);
    // The stored checksum is zeroed in the copy so that the CRC does not cover its own field.
    for (size_t i = 0; i < sizeof(uint32_t); ++i) range.at(package.headerAt + offsetof(SfxHeader, stubCrc) + i) = 0;
    size_t start = skipPeHeaders ? package.lfanew + SFX_PE_HEADERS_SIZE : 0;
    // Starting zlib's crc32 from 0 gives a plain CRC-32 over range[start, archiveOffset).
    return uint32_t(crc32(0, range.data() + start, uInt(range.size() - start)));
}

std::vector<WalkedEntry> WalkPackage(const PackageView& package) {
    const std::vector<uint8_t>& b = package.bytes;
    std::vector<WalkedEntry> locals, centrals;
    size_t at = package.archiveOffset;
    for (;;) {
        // Needs at least a signature's worth of bytes before a record kind can be told.
        if (at + ZIP_SIGNATURE_SIZE > b.size()) {
            ADD_FAILURE() << "the walk runs past the end at " << at;
            return locals;
        }
        ZipRecord record = ReadZipRecord(&b[at], b.size() - at);
        // Stops at a record the parser flags as cut short, or at one whose stated length overruns
        // the file.
        if (record.cut || at + record.length > b.size()) {
            ADD_FAILURE() << "a record cut short at " << at;
            return locals;
        }
        if (record.kind == ZIP_RECORD_LOCAL) {
            const ZipLocalFields& l = record.local;
            WalkedEntry e{std::string(b.begin() + long(at + ZIP_LOCAL_RECORD_SIZE),
                                      b.begin() + long(at + ZIP_LOCAL_RECORD_SIZE + l.nameLength)),
                          l.flags, l.method, l.dosTime, l.dosDate, l.crc, l.compressedSize, l.uncompressedSize,
                          uint32_t(at)};
            EXPECT_LE(l.nameLength, size_t(ZIP_NAME_MAX));
            if (l.flags & ZIP_FLAG_DESCRIPTOR) {
                ZipDescriptorFields d;
                // The descriptor follows the header (name and extra included) and the compressed
                // data.
                size_t descriptorAt = at + l.HeaderLength() + l.compressedSize;
                EXPECT_TRUE(ParseZipDescriptor(&b[descriptorAt], b.size() - descriptorAt, false, &d)) << e.name;
                EXPECT_TRUE(d.isSigned) << e.name << ": descriptor without signature";
                EXPECT_EQ(d.crc, e.crc) << e.name;
                EXPECT_EQ(d.compressedSize, e.compressedSize) << e.name;
                EXPECT_EQ(d.uncompressedSize, e.uncompressedSize) << e.name;
            }
            locals.push_back(e);
        } else if (record.kind == ZIP_RECORD_CENTRAL) {
            const ZipCentralFields& c = record.central;
            centrals.push_back({std::string(b.begin() + long(at + ZIP_CENTRAL_RECORD_SIZE),
                                            b.begin() + long(at + ZIP_CENTRAL_RECORD_SIZE + c.nameLength)),
                                c.flags, c.method, c.dosTime, c.dosDate, c.crc, c.compressedSize, c.uncompressedSize,
                                c.localOffset});
        } else if (record.kind == ZIP_RECORD_END) {
            // The end record ends the walk, and it must sit exactly where the header's
            // endRecordOffset says.
            EXPECT_EQ(at, package.endRecordOffset) << "the end record is not at endRecordOffset";
            break;
        } else {
            ADD_FAILURE() << "no ZIP record at " << at;
            return locals;
        }
        at += record.length;
    }
    // Pairs are matched by index, so the central directory must list the entries in the same order
    // as the local headers appear.
    EXPECT_EQ(locals.size(), centrals.size());
    for (size_t i = 0; i < std::min(locals.size(), centrals.size()); ++i) {
        const WalkedEntry &l = locals[i], &c = centrals[i];
        EXPECT_EQ(l.name, c.name);
        EXPECT_EQ(l.offset, c.offset) << l.name << ": the central entry does not point at its local header";
        EXPECT_EQ(l.crc, c.crc) << l.name;
        EXPECT_EQ(l.compressedSize, c.compressedSize) << l.name;
        EXPECT_EQ(l.uncompressedSize, c.uncompressedSize) << l.name;
        EXPECT_EQ(l.method, c.method) << l.name;
        EXPECT_EQ(l.flags, c.flags) << l.name;
    }
    return locals;
}
