// ReadPeImage: the headers of the real stubs, and a small PE32 image made
// here, whole and with one fault each, refused with the reason.
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "builder/base/errors.h"
#include "builder/base/little_endian.h"
#include "builder/pe/pe_image.h"

namespace {

// Where the fixture keeps its headers.
enum : uint32_t {
    // The PE header follows the 64-byte DOS header, whose pointer at offset 60 points here.
    LFANEW = 0x40,
    // After the 4-byte signature and the 20-byte file header.
    OPTIONAL = LFANEW + 24,
    OPTIONAL_SIZE = 224,  // PE32 with 16 data directories
    // 0x40 + 24 + 224 = 0x118.
    SECTION_TABLE = OPTIONAL + OPTIONAL_SIZE,
    FIXTURE_SIZE = 0x400,
};

// A PE32 i386 image with one section, .text, at 0x200 in the file.
std::vector<uint8_t> SmallImage() {
    // Zero-filled, so every field not set here, data directories included, is zero.
    std::vector<uint8_t> file(FIXTURE_SIZE, 0);
    file[0] = 'M';
    file[1] = 'Z';
    PutLe32(&file[60], LFANEW);
    file[LFANEW] = 'P';
    file[LFANEW + 1] = 'E';
    PutLe16(&file[LFANEW + 4], 0x14C);  // i386
    PutLe16(&file[LFANEW + 6], 1);      // sections
    // SizeOfOptionalHeader; the section table starts that many bytes past OPTIONAL.
    PutLe16(&file[LFANEW + 20], OPTIONAL_SIZE);
    PutLe16(&file[OPTIONAL], 0x10B);            // PE32
    PutLe32(&file[OPTIONAL + 16], 0x1000);      // entry point
    PutLe32(&file[OPTIONAL + 32], 0x1000);      // section alignment
    PutLe32(&file[OPTIONAL + 36], 0x200);       // file alignment
    PutLe32(&file[OPTIONAL + 56], 0x2000);      // size of image
    PutLe32(&file[OPTIONAL + 60], 0x200);       // size of headers
    PutLe32(&file[OPTIONAL + 92], 16);          // data directories
    uint8_t* section = &file[SECTION_TABLE];
    memcpy(section, ".text", 5);
    // The raw size is a whole file-alignment unit, larger than the 0x100 bytes in use.
    PutLe32(section + 8, 0x100);    // virtual size
    PutLe32(section + 12, 0x1000);  // virtual address
    PutLe32(section + 16, 0x200);   // raw size
    PutLe32(section + 20, 0x200);   // raw offset
    PutLe32(section + 36, 0x60000020);
    return file;
}

TEST(PeImage, ReadsTheFieldsOfASmallImage) {
    std::vector<uint8_t> file = SmallImage();
    PeImage image = ReadPeImage(file.data(), file.size());
    EXPECT_FALSE(image.pe32Plus);
    EXPECT_EQ(DescribeMachine(image), "PE32 (i386)");
    EXPECT_EQ(image.lfanew, LFANEW);
    EXPECT_EQ(image.optionalHeader, OPTIONAL);
    EXPECT_EQ(image.sectionTable, SECTION_TABLE);
    EXPECT_EQ(image.entryPoint, 0x1000u);
    EXPECT_EQ(image.fileAlignment, 0x200u);
    EXPECT_EQ(image.sectionAlignment, 0x1000u);
    EXPECT_EQ(image.sizeOfImage, 0x2000u);
    EXPECT_EQ(image.sizeOfHeaders, 0x200u);
    EXPECT_EQ(image.directoryCount, 16u);
    // Every data directory is zero, so there is no certificate table.
    EXPECT_EQ(image.certificateSize, 0u);
    ASSERT_EQ(image.sections.size(), 1u);
    EXPECT_EQ(image.sections[0].name, ".text");
    EXPECT_EQ(image.sections[0].virtualAddress, 0x1000u);
    EXPECT_EQ(image.sections[0].rawOffset, 0x200u);
    EXPECT_EQ(image.sections[0].rawSize, 0x200u);
    // The first address past .text at 0x1000 on the 0x1000 section alignment, equal to sizeOfImage
    // here.
    EXPECT_EQ(NextSectionAddress(image), 0x2000u);
}

// A directory count larger than the optional header holds counts only the
// entries it has room for, so that no directory is read past it.
TEST(PeImage, DirectoryCountIsCutToTheOptionalHeader) {
    std::vector<uint8_t> file = SmallImage();
    // In PE32 the directories begin 96 bytes into the optional header, 8 bytes each: (224 - 96) /
    // 8 = 16 have room, and 96 + 24 leaves room for three.
    PutLe32(&file[OPTIONAL + 92], 0xFFFF);
    EXPECT_EQ(ReadPeImage(file.data(), file.size()).directoryCount, 16u);
    PutLe16(&file[LFANEW + 20], 96 + 8 * 3);  // room for three
    EXPECT_EQ(ReadPeImage(file.data(), file.size()).directoryCount, 3u);
}

struct StubCase {
    const char* name;
    const char* path;
    const char* machine;
};

void PrintTo(const StubCase& c, std::ostream* out) { *out << c.name; }

class RealStubTest : public testing::TestWithParam<StubCase> {};

TEST_P(RealStubTest, HeadersDescribeTheFile) {
    std::ifstream in(GetParam().path, std::ios::binary);
    // The extra parentheses keep the declaration from being read as a function declaration.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty()) << GetParam().path;
    PeImage image = ReadPeImage(file.data(), file.size());
    EXPECT_EQ(DescribeMachine(image), GetParam().machine);
    EXPECT_EQ(image.certificateSize, 0u);
    ASSERT_FALSE(image.sections.empty());
    for (const PeSection& section : image.sections) {
        // Each section's raw data starts on the file alignment and ends inside the file; the sum
        // is widened to 64 bits so it cannot wrap.
        EXPECT_EQ(section.rawOffset % image.fileAlignment, 0u) << section.name;
        EXPECT_LE(uint64_t(section.rawOffset) + section.rawSize, file.size()) << section.name;
    }
    // Cut inside the section table, the same file is refused.
    EXPECT_THROW(ReadPeImage(file.data(), image.sectionTable + 1), Refusal);
}

// The paths come from macros set by the build.
const StubCase kStubs[] = {
    {"Stub32", VELLOX_STUB32, "PE32 (i386)"},
    {"Stub64", VELLOX_STUB64, "PE32+ (x86-64)"},
};

std::string StubName(const testing::TestParamInfo<StubCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Stubs, RealStubTest, testing::ValuesIn(kStubs), StubName);

struct FaultCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> fault;
    const char* reason;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// Shared reasons, compared as the exact text of the Refusal.
const char kNoMz[] = "not a Windows executable (no MZ header)";
const char kNoPe[] = "not a PE executable (no PE signature)";
const char kCut[] = "the PE headers are cut short";
const char kAlignments[] = "the PE alignments are not valid";

// The cuts fall one byte short of what the reader needs: 63 of the 64-byte DOS header, 20 bytes
// left after the PE offset or 23 read against the 24 of signature and file header, 39 of a 40-byte
// section entry, and a SizeOfOptionalHeader of 95 that ends before the 4-byte directory count at
// offset 92. Forty sections of 40 bytes would run past the 0x400-byte file.
const FaultCase kFaults[] = {
    {"ShorterThanADosHeader", [](std::vector<uint8_t>& f) { f.resize(63); }, kNoMz},
    {"NoMz", [](std::vector<uint8_t>& f) { f[1] = 'X'; }, kNoMz},
    {"LfanewPastTheEnd", [](std::vector<uint8_t>& f) { PutLe32(&f[60], 0xFFFFFFF0); }, kNoPe},
    {"LfanewLeavesNoFileHeader", [](std::vector<uint8_t>& f) { PutLe32(&f[60], FIXTURE_SIZE - 20); }, kNoPe},
    {"CutInsideTheFileHeader", [](std::vector<uint8_t>& f) { f.resize(LFANEW + 23); }, kNoPe},
    {"NoPeSignature", [](std::vector<uint8_t>& f) { f[LFANEW + 1] = 'X'; }, kNoPe},
    {"CutInsideTheSectionTable", [](std::vector<uint8_t>& f) { f.resize(SECTION_TABLE + 39); }, kCut},
    {"CutInsideTheOptionalHeader", [](std::vector<uint8_t>& f) { f.resize(OPTIONAL + 100); }, kCut},
    {"OptionalHeaderWithoutItsDirectoryCount", [](std::vector<uint8_t>& f) { PutLe16(&f[LFANEW + 20], 95); }, kCut},
    {"MoreSectionsThanTheFileHolds", [](std::vector<uint8_t>& f) { PutLe16(&f[LFANEW + 6], 40); }, kCut},
    {"NeitherPe32NorPe32Plus", [](std::vector<uint8_t>& f) { PutLe16(&f[OPTIONAL], 0x107); },
     "the PE optional header is neither PE32 nor PE32+"},
    {"FileAlignmentNotAPowerOf2", [](std::vector<uint8_t>& f) { PutLe32(&f[OPTIONAL + 36], 0x300); }, kAlignments},
    {"FileAlignmentZero", [](std::vector<uint8_t>& f) { PutLe32(&f[OPTIONAL + 36], 0); }, kAlignments},
    {"FileAlignmentOver64KiB",
     [](std::vector<uint8_t>& f) {
         // Section alignment is raised with it so that only the 64 KiB limit is broken.
         PutLe32(&f[OPTIONAL + 32], 0x20000);
         PutLe32(&f[OPTIONAL + 36], 0x20000);
     },
     kAlignments},
    {"SectionAlignmentBelowFileAlignment", [](std::vector<uint8_t>& f) { PutLe32(&f[OPTIONAL + 32], 0x100); },
     kAlignments},
};

class PeFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(PeFaultTest, IsRefusedWithTheReason) {
    // Each fault is applied to a fresh image; acceptance fails the test, and the refusal's text
    // must match exactly.
    std::vector<uint8_t> file = SmallImage();
    GetParam().fault(file);
    try {
        ReadPeImage(file.data(), file.size());
        FAIL() << "accepted";
    } catch (const Refusal& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().reason);
    }
}

std::string FaultName(const testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Faults, PeFaultTest, testing::ValuesIn(kFaults), FaultName);

}  // namespace
