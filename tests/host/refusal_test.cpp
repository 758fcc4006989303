// What the builder refuses: each fixture holds one fault, the refusal is one
// line naming the cause, and no file is left behind.
#include <gtest/gtest.h>

#include <functional>

#include "format/package_header.h"
#include "support/tools.h"
#include "support/zip_fixture.h"

namespace {

const std::string kText = "The quick brown fox jumps over the lazy dog.\n";

std::string WriteZip(const std::string& folder, const std::vector<uint8_t>& bytes) {
    std::string path = folder + "/source.zip";
    WriteBytes(path, bytes);
    return path;
}

std::string Fixture(const std::string& folder, const std::vector<FixtureEntry>& entries) {
    return WriteZip(folder, MakeZip(entries).bytes);
}

// A valid two-entry archive, changed by patch before it is written.
std::string Patched(const std::string& folder, const std::function<void(FixtureZip&)>& patch) {
    FixtureEntry deflated = Entry("b.txt", Deflate(kText), 8);
    deflated.uncompressedSize = uint32_t(kText.size());
    FixtureZip zip = MakeZip({Entry("a.txt", kText), deflated});
    patch(zip);
    return WriteZip(folder, zip.bytes);
}

std::vector<uint8_t> Zip64Extra(uint64_t uncompressed) {
    std::vector<uint8_t> extra{0x01, 0x00, 0x08, 0x00};
    for (int i = 0; i < 8; ++i) extra.push_back(uint8_t(uncompressed >> (8 * i)));
    return extra;
}

// A copy of the 64-bit stub with one change.
std::string StubWith(const std::string& folder, const std::function<void(std::vector<uint8_t>&)>& change) {
    std::vector<uint8_t> stub = ReadBytes(VELLOX_STUB64);
    change(stub);
    std::string path = folder + "/stub.exe";
    WriteBytes(path, stub);
    return path;
}

struct RefusalCase {
    const char* name;
    // Makes the inputs in folder; returns the build's arguments after "-o PACKAGE".
    std::function<std::vector<std::string>(const std::string& folder)> inputs;
    int exitCode;
    const char* reason;
};

// Test names carry the case; gtest prints only the name, not the bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::string> Source(const std::string& source) { return {"--stub", VELLOX_STUB64, source}; }

const RefusalCase kCases[] = {
    {"MethodWithData", [](const std::string& f) { return Source(Fixture(f, {Entry("a.bz2", kText, 12)})); }, 1,
     "entry 'a.bz2': compression method 12 (BZip2) is not supported"},
    {"NameOf201Bytes", [](const std::string& f) { return Source(Fixture(f, {Entry(std::string(201, 'n'), kText)})); }, 1,
     "the name is 201 bytes long; at most 200"},
    {"NameLeavingTheFolder", [](const std::string& f) { return Source(Fixture(f, {Entry("docs/../../evil.txt", kText)})); }, 1,
     "entry 'docs/../../evil.txt': '..' would lead out of the unzip-to folder"},
    {"NetworkName", [](const std::string& f) { return Source(Fixture(f, {Entry("//server/evil", kText)})); }, 1,
     "entry '//server/evil': a name that begins with two slashes is a network or device path"},
    {"FolderEntryWithData", [](const std::string& f) { return Source(Fixture(f, {Entry("d/", kText)})); }, 1,
     "entry 'd/': a folder entry that holds data"},
    {"AesMethodWithoutItsField", [](const std::string& f) { return Source(Fixture(f, {Entry("a.txt", kText, 99, 1)})); }, 1,
     "entry 'a.txt': AES method (99) without its AES extra field"},
    {"StrongEncryption", [](const std::string& f) { return Source(Fixture(f, {Entry("a.txt", kText, 0, 0x41)})); }, 1,
     "entry 'a.txt': strong encryption is not supported"},
    {"RealZip64Size",
     [](const std::string& f) {
         FixtureEntry big = Entry("big.bin", "");
         big.uncompressedSize = 0xFFFFFFFF;
         big.centralExtra = Zip64Extra(5ull << 30);
         return Source(Fixture(f, {big}));
     },
     1, "entry 'big.bin': ZIP64 sizes (4 GiB or more) are not supported"},
    {"LocalAndCentralSizesDisagree",
     [](const std::string& f) { return Source(Patched(f, [](FixtureZip& z) { PutLe32(z.bytes, z.localOffsets[1] + 22, 99); })); },
     1, "entry 'b.txt': the local header and the central directory disagree on the uncompressed size (99 and 45)"},
    {"CrcDoesNotMatch",
     [](const std::string& f) {
         FixtureEntry wrongCrc = Entry("a.txt", kText);
         wrongCrc.crc = 0x12345678;
         return Source(Fixture(f, {wrongCrc}));
     },
     1,
     "entry 'a.txt': the data does not match its CRC-32"},
    {"DamagedDeflateStream",
     [](const std::string& f) { return Source(Fixture(f, {Entry("a.txt", "\xff\xff\xff\xff", 8)})); }, 1,
     "entry 'a.txt': the deflate stream is damaged"},
    {"DeflateStreamEndsEarly",
     [](const std::string& f) {
         FixtureEntry padded = Entry("a.txt", Deflate(kText) + "xx", 8);
         padded.uncompressedSize = uint32_t(kText.size());
         return Source(Fixture(f, {padded}));
     },
     1, "entry 'a.txt': the deflate stream ends before the compressed size says"},
    {"TruncatedArchive",
     [](const std::string& f) { return Source(Patched(f, [](FixtureZip& z) { z.bytes.resize(z.centralOffset + 10); })); }, 1,
     "no end of central directory record"},
    {"CentralDirectoryPointsNowhere",
     [](const std::string& f) { return Source(Patched(f, [](FixtureZip& z) { PutLe32(z.bytes, z.centralOffset + 42, 7); })); }, 1,
     "entry 'a.txt': no local header where the central directory points"},
    {"SpannedArchive",
     [](const std::string& f) { return Source(Patched(f, [](FixtureZip& z) { PutLe16(z.bytes, z.endRecordOffset + 4, 1); })); }, 1,
     "a spanned or split archive"},
    {"EmptyArchive", [](const std::string& f) { return Source(Fixture(f, {})); }, 1, "holds no entries"},
    {"NotAZipFile",
     [](const std::string& f) {
         WriteBytes(f + "/notes.zip", std::vector<uint8_t>(kText.begin(), kText.end()));
         return Source(f + "/notes.zip");
     },
     1, "notes.zip: no end of central directory record: not a ZIP archive"},
    {"MissingSource", [](const std::string& f) { return Source(f + "/nothing.zip"); }, 1, "cannot open"},
    {"FolderTooLong", [](const std::string&) { return std::vector<std::string>{"--stub", VELLOX_STUB64, "--folder", std::string(261, 'f'), VELLOX_SAMPLE}; }, 1,
     "--folder text is 261 characters long; the extractor keeps at most 260"},
    {"MessageTooLong", [](const std::string&) { return std::vector<std::string>{"--stub", VELLOX_STUB64, "--message", std::string(514, 'm'), VELLOX_SAMPLE}; }, 1,
     "--message text is 514 characters long; the extractor keeps at most 513"},
    {"TitleTooLong", [](const std::string&) { return std::vector<std::string>{"--stub", VELLOX_STUB64, "--title", std::string(65, 't'), VELLOX_SAMPLE}; }, 1,
     "--title text is 65 characters long; the extractor keeps at most 64"},
    {"InfoTooLong", [](const std::string&) { return std::vector<std::string>{"--stub", VELLOX_STUB64, "--info", std::string(512, 'i'), VELLOX_SAMPLE}; }, 1,
     "--info text is 512 characters long; the extractor keeps at most 511"},
    {"TextsTooLongTogether",
     [](const std::string&) {
         return std::vector<std::string>{"--stub", VELLOX_STUB64, "--folder", std::string(260, 'f'), "--message", std::string(513, 'm'),
                                         "--title", std::string(64, 't'), "--info", std::string(415, 'i'), VELLOX_SAMPLE};
     },
     1, "take 1257 bytes with their terminators; the extractor reads at most 1256"},
    {"StubNotAnExecutable",
     [](const std::string& f) {
         WriteBytes(f + "/stub.exe", std::vector<uint8_t>(kText.begin(), kText.end()));
         return std::vector<std::string>{"--stub", f + "/stub.exe", VELLOX_SAMPLE};
     },
     1, "stub.exe: not a Windows executable"},
    {"StubWithoutHeader",
     [](const std::string& f) {
         std::string stub = StubWith(f, [](std::vector<uint8_t>& b) {
             const uint8_t magic[SFX_MAGIC_SIZE] = SFX_MAGIC_BYTES;
             auto at = std::search(b.begin(), b.end(), magic, magic + SFX_MAGIC_SIZE);
             if (at != b.end()) *at = 'X';
         });
         return std::vector<std::string>{"--stub", stub, VELLOX_SAMPLE};
     },
     1, "holds no package header"},
    {"StubHeaderCutByTheFileEnd",
     [](const std::string& f) {
         std::string stub = StubWith(f, [](std::vector<uint8_t>& b) {
             const uint8_t magic[SFX_MAGIC_SIZE] = SFX_MAGIC_BYTES;
             auto at = std::search(b.begin(), b.end(), magic, magic + SFX_MAGIC_SIZE);
             b.resize(size_t(at - b.begin()) + SFX_MAGIC_SIZE + 4);
         });
         return std::vector<std::string>{"--stub", stub, VELLOX_SAMPLE};
     },
     1, "the package header does not lie in the stub's data"},
    // A section behind the resources whose data starts inside theirs cannot
    // be moved behind a new resource section.
    {"StubSectionInsideTheResources",
     [](const std::string&) {
         return std::vector<std::string>{"--stub", VELLOX_FUZZ_FIXTURES "/stub/crashes/section-inside-the-resources.exe",
                                         "--icon", VELLOX_FUZZ_FIXTURES "/icon/16-4bit.ico", VELLOX_SAMPLE};
     },
     1, "overlaps its resources"},
    {"StubWithoutRoomForASection",
     [](const std::string& f) {
         std::string stub = StubWith(f, [](std::vector<uint8_t>& b) {
             size_t lfanew = Le32(b, 60);
             size_t tableEnd = lfanew + 24 + Le16(b, lfanew + 20) + 40 * Le16(b, lfanew + 6);
             std::fill(b.begin() + long(tableEnd), b.begin() + long(Le32(b, lfanew + 24 + 60)), 0xCC);
         });
         return std::vector<std::string>{"--stub", stub, VELLOX_SAMPLE};
     },
     1, "no room for another section header"},
    {"OutputFolderMissing", [](const std::string&) { return Source(VELLOX_SAMPLE); }, 1, "cannot create a file in"},
    {"FileAndFolderOfOneName",
     [](const std::string& f) { return Source(Fixture(f, {Entry("a/b", kText), Entry("a/b/", ""), Entry("a/b/c", kText)})); }, 1,
     "entries 'a/b' and 'a/b/': the first is a file, the second makes the same name a folder"},
    {"FileAndFolderOfOneNameInOtherCase",
     [](const std::string& f) { return Source(Fixture(f, {Entry("A/b", kText), Entry("a/B/c", kText)})); }, 1,
     "entries 'A/b' and 'a/B/c': the first is a file, the second makes the same name a folder"},
    // Under code page 949 the superscript digits are double-byte characters.
    {"DeviceWithDoubleByteSuperscriptOne",
     [](const std::string& f) {
         return std::vector<std::string>{"--stub", VELLOX_STUB64, "--codepage", "949", Fixture(f, {Entry("COM\xA9\xF6", kText)})};
     },
     1, "entry 'COM\u00B9': COM\u00B9 is a reserved device name on Windows"},
    {"DeviceWithDoubleByteSuperscriptTwoAndExtension",
     [](const std::string& f) {
         return std::vector<std::string>{"--stub", VELLOX_STUB64, "--codepage", "949", Fixture(f, {Entry("d/LPT\xA9\xF7.txt", kText)})};
     },
     1, "LPT\u00B2 is a reserved device name on Windows"},
    // Other ZIP tools read the last end record (and see FILE); passing over
    // it to the earlier one would pack another archive (file).
    {"EndRecordCommentPastTheEnd",
     [](const std::string& f) {
         FixtureZip first = MakeZip({Entry("file", kText)});
         FixtureZip last = MakeZip({Entry("FILE", kText)});
         std::vector<uint8_t> bytes = first.bytes;
         size_t lastEnd = bytes.size() + last.endRecordOffset;
         bytes.insert(bytes.end(), last.bytes.begin(), last.bytes.end());
         PutLe16(bytes, lastEnd + ZIP_END_COMMENT_LENGTH, 100);
         return Source(WriteZip(f, bytes));
     },
     1, "declares a comment of 100 bytes, but only 0 follow it"},
    // With a data descriptor the password check byte is the time's high byte.
    {"EncryptedWithDescriptorTimesDisagree",
     [](const std::string& f) {
         FixtureZip zip = MakeZip({Entry("a.txt", std::string(12, 'x') + kText, 0, ZIP_FLAG_ENCRYPTED | ZIP_FLAG_DESCRIPTOR)});
         PutLe16(zip.bytes, zip.localOffsets[0] + ZIP_LOCAL_TIME, 0x6100);
         return Source(WriteZip(f, zip.bytes));
     },
     1, "entry 'a.txt': encrypted with a data descriptor, its password check byte comes from the time, and the local header "
        "and the central directory disagree on it (0x6100 and 0x6000)"},
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesWithOneLineNamingTheCauseAndLeavesNothing) {
    const RefusalCase& c = GetParam();
    std::string folder = TestFolder();
    std::vector<std::string> inputs = c.inputs(folder);
    std::vector<std::string> before = ListFolder(folder);
    std::string package = std::string(c.name) == "OutputFolderMissing" ? folder + "/missing/package.exe" : folder + "/package.exe";
    std::vector<std::string> args{"build", "-o", package};
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult result = Sfx(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.err.rfind("vellox-sfx: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_EQ(ListFolder(folder), before);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RefusalTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(Refusal, StubThatIsAlreadyAPackage) {
    std::string folder = TestFolder();
    std::string first = folder + "/first.exe";
    ASSERT_EQ(Sfx({"build", "--stub", VELLOX_STUB64, "-o", first, VELLOX_SAMPLE}).exitCode, 0);
    RunResult again = Sfx({"build", "--stub", first, "-o", folder + "/second.exe", VELLOX_SAMPLE});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("first.exe is already a package"), std::string::npos) << again.err;
    EXPECT_FALSE(Exists(folder + "/second.exe"));
}

TEST(Refusal, FailedBuildKeepsAnExistingPackage) {
    std::string folder = TestFolder();
    std::string package = folder + "/package.exe";
    ASSERT_EQ(Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, VELLOX_SAMPLE}).exitCode, 0);
    std::vector<uint8_t> good = ReadBytes(package);
    RunResult refused = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, "--title", std::string(65, 't'), VELLOX_SAMPLE});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(ReadBytes(package), good);
}

}  // namespace
