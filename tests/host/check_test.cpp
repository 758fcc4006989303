// The check command against packages changed after they were built: it
// refuses what the extractor would refuse and names the reason.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>

#include "format/package_header.h"
#include "format/zip_parse.h"
#include "support/package_view.h"
#include "support/tools.h"
#include "support/zip_fixture.h"

namespace {

// One tampering row: build options, an edit applied to the built bytes, and the exit code and
// reason text check must then give.
struct TamperCase {
    const char* name;
    std::vector<std::string> options;
    // Offsets are read from the view, which was parsed before any edit; the edit is made in place
    // on the byte vector.
    std::function<void(const PackageView&, std::vector<uint8_t>&)> change;
    int exitCode;
    // Matched as a substring, so a short fragment such as "damaged" is enough.
    const char* reason;  // in the one-line message on standard error; empty when accepted
};

// Test names carry the case; gtest prints only the name, not the bytes.
void PrintTo(const TamperCase& c, std::ostream* out) { *out << c.name; }

// Toggles the lowest bit. at() throws on an offset past the end, so a wrong offset fails the test
// instead of writing outside the vector.
void Flip(std::vector<uint8_t>& bytes, size_t at) { bytes.at(at) ^= 0x01; }

// As if the archive had been appended without moving its offsets.
void MakeOffsetsRelative(const PackageView& p, std::vector<uint8_t>& b) {
    uint32_t central = Le32(b, p.endRecordOffset + ZIP_END_CENTRAL_OFFSET);
    PutLe32(b, p.endRecordOffset + ZIP_END_CENTRAL_OFFSET, central - p.archiveOffset);
    ZipCentralFields entry;
    // Walks the directory from the pre-edit offset, which is still a file offset, and stops at the
    // first record that does not parse.
    for (size_t at = central; ParseZipCentralEntry(&b[at], b.size() - at, &entry); at += entry.RecordLength()) {
        PutLe32(b, at + ZIP_CENTRAL_LOCAL_OFFSET, entry.localOffset - p.archiveOffset);
    }
}

// A stored local entry slipped in before the central directory, which does
// not list it: ZIP tools do not show it, the extractor would unzip it.
void InsertHiddenEntry(const PackageView& p, std::vector<uint8_t>& b) {
    // Assembles a stored local record: signature, version, CRC, both sizes and name length, then
    // the name and the data. The other fixed fields stay zero.
    const std::string name = "hidden.txt", data = "secret";
    std::vector<uint8_t> record(ZIP_LOCAL_RECORD_SIZE);
    PutLe32(record, 0, ZIP_LOCAL_SIGNATURE);
    PutLe16(record, ZIP_LOCAL_VERSION_NEEDED, ZIP_VERSION_STORED);
    // zlib CRC-32 of the data, started from 0.
    PutLe32(record, ZIP_LOCAL_CRC, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    PutLe32(record, ZIP_LOCAL_COMPRESSED_SIZE, uint32_t(data.size()));
    PutLe32(record, ZIP_LOCAL_UNCOMPRESSED_SIZE, uint32_t(data.size()));
    PutLe16(record, ZIP_LOCAL_NAME_LENGTH, uint16_t(name.size()));
    record.insert(record.end(), name.begin(), name.end());
    record.insert(record.end(), data.begin(), data.end());
    uint32_t central = Le32(b, p.endRecordOffset + ZIP_END_CENTRAL_OFFSET);
    // Inserted where the directory began, so the directory and the end record move forward by
    // record.size() bytes.
    b.insert(b.begin() + central, record.begin(), record.end());
    // The end record is written at its shifted position, and its directory offset moves by the
    // same length.
    PutLe32(b, p.endRecordOffset + record.size() + ZIP_END_CENTRAL_OFFSET, central + uint32_t(record.size()));
    // The package header's endRecordOffset follows the shift too, so only the unlisted entry is
    // out of place.
    PutLe32(b, p.headerAt + offsetof(SfxHeader, endRecordOffset), p.endRecordOffset + uint32_t(record.size()));
}

// The first entry with data, as the local header places it.
size_t FirstDataByte(const PackageView& p, const std::vector<uint8_t>& b) {
    for (const WalkedEntry& entry : WalkPackage(p)) {
        ZipLocalFields local;
        // The data start is taken from the local header's own lengths, which can differ from those
        // in the central directory.
        if (entry.compressedSize > 0 && ParseZipLocalHeader(&b[entry.offset], b.size() - entry.offset, &local)) {
            return entry.offset + local.HeaderLength();
        }
    }
    return 0;
}

// Every row runs with both stubs. The exit-0 rows show that edits outside the checked ranges, or
// with the self-check off, are accepted.
const TamperCase kCases[] = {
    {"UnchangedPackage", {}, [](const PackageView&, std::vector<uint8_t>&) {}, 0, ""},
    {"ByteInStubCode", {}, [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, p.sections[0].rawOffset + 16); }, 1,
     "the stub part was changed"},
    {"ByteInCommandBlock", {"--folder", "C:\\Sample"},
     [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, p.commandBlockOffset + 3); }, 1, "the stub part was changed"},
    {"ByteInPeHeaders", {}, [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, p.lfanew + 8); }, 1,
     "the stub part was changed"},
    {"ByteInPeHeadersLeftOutOfTheSelfCheck", {"--skip-pe-headers"},
     [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, p.lfanew + 8); }, 0, ""},
    {"ByteInStubCodeWithoutSelfCheck", {"--no-crc"},
     [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, p.sections[0].rawOffset + 16); }, 0, ""},
    {"SectionTableInsideTheSelfCheck", {"--skip-pe-headers"},
     [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, p.lfanew + SFX_PE_HEADERS_SIZE + 0); }, 1, "the stub part was changed"},
    {"EntryPointAltered", {"--skip-pe-headers"},
     [](const PackageView& p, std::vector<uint8_t>& b) { PutLe32(b, p.lfanew + 24 + 16, p.peEntryPoint + 0x10); }, 1,
     "the PE header's entry point is"},
    {"CutBeforeTheEndRecord", {}, [](const PackageView& p, std::vector<uint8_t>& b) { b.resize(p.endRecordOffset); }, 1,
     "no end record at endRecordOffset"},
    {"OffsetsCountingFromTheArchive", {}, MakeOffsetsRelative, 1, "the archive's offsets are off by"},
    {"LocalSizeChanged", {},
     [](const PackageView& p, std::vector<uint8_t>& b) {
         // The first local header sits at archiveOffset; its compressed size grows by one while
         // the central directory keeps the old value.
         PutLe32(b, p.archiveOffset + ZIP_LOCAL_COMPRESSED_SIZE, Le32(b, p.archiveOffset + ZIP_LOCAL_COMPRESSED_SIZE) + 1);
     },
     1,
     "disagree on the compressed size"},
    {"LocalUncompressedSizeBigger", {},
     [](const PackageView& p, std::vector<uint8_t>& b) {
         // The first local header's uncompressed size grows by 300000; the central directory is
         // left as built.
         PutLe32(b, p.archiveOffset + ZIP_LOCAL_UNCOMPRESSED_SIZE, Le32(b, p.archiveOffset + ZIP_LOCAL_UNCOMPRESSED_SIZE) + 300000);
     },
     1, "disagree on the uncompressed size"},
    {"LocalNameChanged", {}, [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, p.archiveOffset + ZIP_LOCAL_RECORD_SIZE); }, 1,
     "the local header holds another name"},
    {"HiddenLocalEntry", {"--no-crc"}, InsertHiddenEntry, 1,
     "but the central directory does not list it"},
    {"FlippedDataByte", {"--no-crc"}, [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, FirstDataByte(p, b) + 2); }, 1,
     "damaged"},
    {"IncompletePackage", {"--no-crc"}, [](const PackageView& p, std::vector<uint8_t>& b) { PutLe16(b, p.headerAt + offsetof(SfxHeader, completeMarker), 0); }, 1,
     "completeMarker is 0"},
    {"HeaderMagicGone", {}, [](const PackageView& p, std::vector<uint8_t>& b) { Flip(b, p.headerAt); }, 1,
     "no package header"},
};

// Each tampering is tried on packages from both stubs.
const char* const kStubs[] = {VELLOX_STUB32, VELLOX_STUB64};

class CheckTest : public testing::TestWithParam<std::tuple<TamperCase, const char*>> {};

// Builds from the sample folder, edits the bytes, writes them over the package and runs check on
// it.
TEST_P(CheckTest, ReportsWhatTheExtractorWouldRefuse) {
    const TamperCase& c = std::get<0>(GetParam());
    std::string folder = TestFolder();
    std::string package = folder + "/package.exe";
    std::vector<std::string> args{"build", "--stub", std::get<1>(GetParam()), "-o", package};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(VELLOX_SAMPLE);
    RunResult built = Sfx(args);
    ASSERT_EQ(built.exitCode, 0) << built.err;

    PackageView view = ReadPackage(package);
    // The edit goes to a copy, so the change function still sees the original layout through view.
    std::vector<uint8_t> bytes = view.bytes;
    c.change(view, bytes);
    WriteBytes(package, bytes);
    RunResult checked = Sfx({"check", package});
    EXPECT_EQ(checked.exitCode, c.exitCode) << checked.out << checked.err;
    // Accepted packages print nothing on standard error and say so on standard output.
    if (c.exitCode == 0) {
        EXPECT_EQ(checked.err, "");
        EXPECT_NE(checked.out.find("the extractor accepts this package"), std::string::npos) << checked.out;
    } else {
        // A refusal is one line on standard error that starts with the fixed prefix and contains
        // the case's reason.
        EXPECT_EQ(checked.err.rfind("vellox-sfx: check failed: ", 0), 0u) << checked.err;
        // Exactly one newline, so all the detail must fit on that single line.
        EXPECT_EQ(std::count(checked.err.begin(), checked.err.end(), '\n'), 1) << checked.err;
        EXPECT_NE(checked.err.find(c.reason), std::string::npos) << checked.err;
    }
}

std::string CaseName(const testing::TestParamInfo<CheckTest::ParamType>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == kStubs[0] ? "_Stub32" : "_Stub64");
}

INSTANTIATE_TEST_SUITE_P(Tampering, CheckTest, testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kStubs)), CaseName);

// An accepted package's report lists the set flags on one line, each text quoted, the completion
// marker, the section name and the entry count.
TEST(Check, ReportsFieldsFlagsAndTexts) {
    std::string folder = TestFolder();
    std::string package = folder + "/package.exe";
    ASSERT_EQ(Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, "--folder", "C:\\Out", "--message", "Hello there",
                   "--title", "Sample", "--info", "-win32", "--auto", "--overwrite", VELLOX_SAMPLE})
                  .exitCode,
              0);
    RunResult checked = Sfx({"check", package});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    for (const char* shown : {"SFX_OVERWRITE_DEFAULT SFX_CUSTOM_TITLE SFX_UNATTENDED", "\"C:\\Out\"", "\"Hello there\"",
                              "\"Sample\"", "\"-win32\"", "completeMarker      0xFFFF", "_vellox_", "6 entries"}) {
        EXPECT_NE(checked.out.find(shown), std::string::npos) << shown << " not in\n" << checked.out;
    }
}

TEST(Check, RefusesAPlainZipFile) {
    std::string folder = TestFolder();
    // zip runs inside the sample folder and archives ".", so the names are relative and no package
    // header is present.
    ASSERT_EQ(RunProgram({"zip", "-q", "-r", folder + "/plain.zip", "."}, VELLOX_SAMPLE).exitCode, 0);
    RunResult checked = Sfx({"check", folder + "/plain.zip"});
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_NE(checked.err.find("no package header"), std::string::npos) << checked.err;
}

// The package records the code page it was built for: check shows the texts
// and judges the names in it, --codepage overrides it, and a package from
// before the record is taken as 1252, which the report says.
TEST(Check, CodePageRecordedInThePackage) {
    // The title is given as two characters, which the build must convert into code page 932.
    std::string folder = TestFolder();
    std::string package = folder + "/package.exe";
    ASSERT_EQ(Sfx({"build", "--stub", VELLOX_STUB64, "--no-crc", "-o", package, "--codepage", "932", "--title",
                   "\u8868\u984C", VELLOX_SAMPLE})
                  .exitCode,
              0);
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool recordErased;
        const char* shown;
    } cases[] = {
        {"recorded", {}, false, "code page           932 recorded in the package"},
        {"overridden", {"--codepage", "1250"}, false, "code page           1250 given by --codepage; the package records 932"},
        {"not recorded", {}, true, "code page           1252 assumed: the package records none"},
    };
    // The cases share one package and run in order; the erasing case comes last, so the first two
    // still see the recorded 932.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.recordErased) {
            PackageView view = ReadPackage(package);
            // Zeroing the code-page field stands for a package with no recorded code page.
            PutLe16(view.bytes, view.headerAt + offsetof(SfxHeader, codePage), 0);
            WriteBytes(package, view.bytes);
        }
        std::vector<std::string> args{"check"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(package);
        RunResult checked = Sfx(args);
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        EXPECT_NE(checked.out.find(c.shown), std::string::npos) << checked.out;
        // The quoted title is expected only when 932 applies; under 1250 or the assumed 1252, the
        // same bytes decode to other text.
        bool inRecorded = std::string(c.name) == "recorded";
        EXPECT_EQ(checked.out.find("\"\u8868\u984C\"") != std::string::npos, inRecorded) << checked.out;
    }
}

// Packages whose archive the extractor cannot unzip whole, though each entry
// alone looks fine: check fails them, naming the cause.
TEST(Check, WhatOnlyTheWholeArchiveShows) {
    const std::string text = "The quick brown fox jumps over the lazy dog.\n";
    struct Case {
        const char* name;
        // An empty list means the source comes from zip -e on the sample folder instead of
        // MakeZip.
        std::vector<FixtureEntry> entries;  // empty: Info-ZIP encrypts the sample
        std::function<void(const PackageView&, std::vector<uint8_t>&)> change;
        std::vector<std::string> options;
        const char* reason;
    } cases[] = {
        // COM then the superscript one of code page 949: Windows opens the port.
        {"device name under the code page given", {Entry("COM\xA9\xF6", text)}, nullptr, {"--codepage", "949"},
         "COM\u00B9 is a reserved device name on Windows"},
        {"a file and a folder of one name",
         {Entry("a/b", text), Entry("a/c/d", text)},
         [](const PackageView&, std::vector<uint8_t>& b) {
             // Changes the third byte of every "a/c/d" in the file, so the local header and the
             // central directory both say "a/b/d" and agree with each other.
             const std::string from = "a/c/d";
             for (auto at = std::search(b.begin(), b.end(), from.begin(), from.end()); at != b.end();
                  at = std::search(at + 1, b.end(), from.begin(), from.end())) {
                 at[2] = 'b';
             }
         },
         {}, "entries 'a/b' and 'a/b/d': the first is a file, the second makes the same name a folder"},
        {"an encrypted entry with a descriptor whose local time differs",
         {},
         [](const PackageView& p, std::vector<uint8_t>& b) {
             // For each encrypted entry, flips a bit of the local header's time so it no longer
             // matches the dosTime in the central directory.
             for (const WalkedEntry& entry : WalkPackage(p)) {
                 if (entry.flags & ZIP_FLAG_ENCRYPTED) PutLe16(b, entry.offset + ZIP_LOCAL_TIME, uint16_t(entry.dosTime ^ 0x0800));
             }
         },
         {}, "the local header and the central directory disagree on it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = TestFolder();
        std::string source = folder + "/source.zip";
        // The sample is encrypted with the password "secret"; check gets no password here.
        if (c.entries.empty()) {
            ASSERT_EQ(RunProgram({"zip", "-q", "-r", "-e", "-P", "secret", source, "."}, VELLOX_SAMPLE).exitCode, 0);
        } else {
            WriteBytes(source, MakeZip(c.entries).bytes);
        }
        std::string package = folder + "/package.exe";
        RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, source});
        ASSERT_EQ(built.exitCode, 0) << built.err;
        // The device-name case has no edit: the archive as built already fails under code page
        // 949.
        if (c.change) {
            PackageView view = ReadPackage(package);
            c.change(view, view.bytes);
            WriteBytes(package, view.bytes);
        }
        std::vector<std::string> args{"check"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(package);
        RunResult checked = Sfx(args);
        // In every case the build succeeds and only check fails.
        EXPECT_EQ(checked.exitCode, 1) << checked.out;
        EXPECT_NE(checked.err.find(c.reason), std::string::npos) << checked.out << checked.err;
    }
}

}  // namespace
