#include "support/package_view.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "support/tools.h"

namespace {

const uint8_t kMagic[8] = {'K', 'V', 'T', 0x01, 's', 'f', 'x', 0x02};

}  // namespace

PackageView ReadPackage(const std::string& path) {
    PackageView p;
    p.bytes = ReadBytes(path);
    const std::vector<uint8_t>& b = p.bytes;
    auto magic = std::search(b.begin(), b.end(), kMagic, kMagic + 8);
    if (magic == b.end() || size_t(b.end() - magic) < 60) {
        ADD_FAILURE() << path << ": no header";
        return p;
    }
    p.headerAt = size_t(magic - b.begin());
    size_t h = p.headerAt;
    p.stubCrc = Le32(b, h + 8);
    p.archiveOffset = Le32(b, h + 12);
    p.commandBlockOffset = Le32(b, h + 16);
    p.endRecordOffset = Le32(b, h + 20);
    p.totalSize = Le32(b, h + 24);
    p.flags = Le32(b, h + 28);
    p.completeMarker = Le16(b, h + 42);
    p.reserved44 = Le32(b, h + 44);
    p.entryPoint = Le32(b, h + 54);

    size_t at = p.commandBlockOffset;
    for (int i = 0; i < 5 && at < p.archiveOffset; ++i) {
        size_t end = at;
        while (end < p.archiveOffset && b[end] != 0) ++end;
        p.strings.emplace_back(b.begin() + long(at), b.begin() + long(end));
        at = end + 1;
    }

    p.lfanew = Le32(b, 60);
    size_t optional = p.lfanew + 24;
    p.peEntryPoint = Le32(b, optional + 16);
    p.sectionAlignment = Le32(b, optional + 32);
    p.fileAlignment = Le32(b, optional + 36);
    p.sizeOfImage = Le32(b, optional + 56);
    p.checkSum = Le32(b, optional + 64);
    size_t table = optional + Le16(b, p.lfanew + 20);
    for (size_t i = 0; i < Le16(b, p.lfanew + 6); ++i) {
        size_t s = table + i * 40;
        SectionView section;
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
    for (size_t i = 0; i < 4; ++i) range.at(package.headerAt + 8 + i) = 0;
    size_t start = skipPeHeaders ? package.lfanew + 248 : 0;
    return uint32_t(crc32(0, range.data() + start, uInt(range.size() - start)));
}

std::vector<WalkedEntry> WalkPackage(const PackageView& package) {
    const std::vector<uint8_t>& b = package.bytes;
    std::vector<WalkedEntry> locals, centrals;
    size_t at = package.archiveOffset;
    for (;;) {
        if (at + 4 > b.size()) {
            ADD_FAILURE() << "the walk runs past the end at " << at;
            return locals;
        }
        uint32_t signature = Le32(b, at);
        if (signature == 0x04034B50) {
            WalkedEntry e;
            e.offset = uint32_t(at);
            e.flags = Le16(b, at + 6);
            e.method = Le16(b, at + 8);
            e.dosTime = Le16(b, at + 10);
            e.dosDate = Le16(b, at + 12);
            e.crc = Le32(b, at + 14);
            e.compressedSize = Le32(b, at + 18);
            e.uncompressedSize = Le32(b, at + 22);
            size_t nameSize = Le16(b, at + 26), extraSize = Le16(b, at + 28);
            EXPECT_LE(nameSize, 200u);
            e.name.assign(b.begin() + long(at + 30), b.begin() + long(at + 30 + nameSize));
            at += 30 + nameSize + extraSize + e.compressedSize;
            if (e.flags & 8) {
                EXPECT_EQ(Le32(b, at), 0x08074B50u) << e.name << ": descriptor without signature";
                EXPECT_EQ(Le32(b, at + 4), e.crc) << e.name;
                EXPECT_EQ(Le32(b, at + 8), e.compressedSize) << e.name;
                EXPECT_EQ(Le32(b, at + 12), e.uncompressedSize) << e.name;
                at += 16;
            }
            locals.push_back(e);
        } else if (signature == 0x02014B50) {
            WalkedEntry e;
            e.flags = Le16(b, at + 8);
            e.method = Le16(b, at + 10);
            e.dosTime = Le16(b, at + 12);
            e.dosDate = Le16(b, at + 14);
            e.crc = Le32(b, at + 16);
            e.compressedSize = Le32(b, at + 20);
            e.uncompressedSize = Le32(b, at + 24);
            size_t nameSize = Le16(b, at + 28);
            e.name.assign(b.begin() + long(at + 46), b.begin() + long(at + 46 + nameSize));
            e.offset = Le32(b, at + 42);
            centrals.push_back(e);
            at += 46 + nameSize + Le16(b, at + 30) + Le16(b, at + 32);
        } else if (signature == 0x06054B50) {
            EXPECT_EQ(at, package.endRecordOffset) << "the end record is not at endRecordOffset";
            break;
        } else {
            ADD_FAILURE() << "no ZIP record at " << at;
            return locals;
        }
    }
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
