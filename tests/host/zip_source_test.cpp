// .zip sources whose records do not follow each other directly: the package
// holds the records alone, one after the other, as the extractor walks them.
#include <gtest/gtest.h>

#include "format/zip_records.h"
#include "support/package_view.h"
#include "support/tools.h"
#include "support/zip_fixture.h"

namespace {

// Checks that bytes lying between zip records do not reach the package. It inserts 37 junk bytes
// before b.txt's local header and 37 more before the central directory, then patches the offsets
// that point past each insert so that unzip still accepts the source. It then builds a package and
// checks three things: the walked records sit back to back, no run of the junk survives, and check
// and unzip both accept the result.
TEST(ZipSource, BytesBetweenRecordsAreDropped) {
    std::string folder = TestFolder();
    FixtureZip zip = MakeZip({Entry("a.txt", "first file\n"), Entry("b.txt", "second file\n")});
    const std::vector<uint8_t> junk(37, 0xA5);
    // a.txt's name is 5 bytes long, so the second central entry starts one fixed record plus 5
    // bytes into the central directory.
    size_t secondCentral = zip.centralOffset + ZIP_CENTRAL_RECORD_SIZE + 5;  // after a.txt's entry
    zip.bytes.insert(zip.bytes.begin() + long(zip.localOffsets[1]), junk.begin(), junk.end());
    // The first insert has already moved this field by junk.size(), and b.txt's local header moved
    // by the same amount.
    PutLe32(zip.bytes, secondCentral + junk.size() + ZIP_CENTRAL_LOCAL_OFFSET, uint32_t(zip.localOffsets[1] + junk.size()));
    zip.bytes.insert(zip.bytes.begin() + long(zip.centralOffset + junk.size()), junk.begin(), junk.end());
    // The end record sits after both inserts, so both its place and the central offset it holds
    // move by 2 * 37 = 74.
    PutLe32(zip.bytes, zip.endRecordOffset + 2 * junk.size() + ZIP_END_CENTRAL_OFFSET, uint32_t(zip.centralOffset + 2 * junk.size()));
    WriteBytes(folder + "/source.zip", zip.bytes);
    ASSERT_EQ(RunProgram({"unzip", "-tq", folder + "/source.zip"}).exitCode, 0) << "the fixture itself is a valid archive";

    std::string package = folder + "/package.exe";
    RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, folder + "/source.zip"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    PackageView view = ReadPackage(package);
    std::vector<WalkedEntry> entries = WalkPackage(view);
    ASSERT_EQ(entries.size(), 2u);
    // A 30-byte local header plus a.txt's 5-byte name plus its data: no gap is left where the junk
    // was.
    EXPECT_EQ(entries[1].offset, entries[0].offset + 30 + 5 + entries[0].compressedSize);
    EXPECT_EQ(std::search(view.bytes.begin(), view.bytes.end(), junk.begin(), junk.begin() + 8), view.bytes.end());
    EXPECT_EQ(Sfx({"check", package}).exitCode, 0);
    EXPECT_EQ(RunProgram({"unzip", "-tq", package}).exitCode, 0);
}

}  // namespace
