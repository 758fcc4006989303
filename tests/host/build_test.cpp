// Packages built from every kind of source and with every option, with both
// stubs: the builder's own check, unzip, 7z and objdump accept them, and an
// independent reading finds the header, the self-check CRC, the section and
// the archive as the extractor needs them.
#include <gtest/gtest.h>

#include <numeric>
#include <regex>

#include "format/package_header.h"
#include "format/zip_parse.h"
#include "support/package_view.h"
#include "support/sources.h"
#include "support/tools.h"

namespace {

// One row of the parameter table. It holds the source maker and build options, what the package
// must then hold (header flags, the five command-block strings, the archive comment), the password
// the ZIP tools get, and the files the extracted archive must reproduce.
struct PackageCase {
    const char* name;
    // Called with a fresh test folder; returns the path given to the builder as its source, a
    // folder or a ZIP file.
    std::string (*makeSource)(const std::string& folder);
    std::vector<std::string> options;
    uint32_t flags;
    // Always five strings in the command-block order that ExpectHeader compares; the Folder,
    // Message, Title and Info rows fill slots 0, 2, 3 and 4, and slot 1 stays empty in every row.
    std::vector<std::string> strings;
    // Empty means WithPassword adds no switch, and every entry must come out unencrypted.
    std::string password;  // for the ZIP tools
    // Gives each relative name the archive must hold, paired with the file whose bytes it must
    // match after extraction.
    ExpectedFiles (*files)();
    std::string comment;
};

// Test names carry the case; gtest prints only the name, not the bytes.
void PrintTo(const PackageCase& c, std::ostream* out) { *out << c.name; }

// Five empty strings, so the command block is just five terminators, five bytes.
const std::vector<std::string> kNoStrings{"", "", "", "", ""};
// With terminators, the LongestTexts block is 261 + 1 + 514 + 65 + 415 = 1256 bytes, and the
// builder must store every byte of it.
const std::string kLongFolder(260, 'f'), kLongMessage(513, 'm'), kLongTitle(64, 't'), kLongInfo(414, 'i');

// Each row runs once per stub. The expected flags must equal exactly what the options set: the
// OkCancel row expects both question bits, while NoCrc and Folder expect none.
const PackageCase kCases[] = {
    {"SampleFolder", SampleFolder, {}, 0, kNoStrings, "", SampleFiles, ""},
    {"ZipStored", ZipStored, {}, 0, kNoStrings, "", SampleFiles, ""},
    {"ZipBest", ZipBest, {}, 0, kNoStrings, "", SampleFiles, ""},
    {"ZipToPipeWithDescriptors", ZipToPipe, {}, 0, kNoStrings, "", SampleFiles, ""},
    {"ZipFromStdinWithZip64Extra", ZipFromStdin, {}, 0, kNoStrings, "", StdinFiles, ""},
    {"ZipForcedZip64", ZipForcedZip64, {}, 0, kNoStrings, "", SampleFiles, ""},
    {"ZipWithDataInFront", ZipWithDataInFront, {}, 0, kNoStrings, "", SampleFiles, ""},
    {"ZipEncryptedAsksPassword", ZipEncrypted, {}, SFX_ASK_PASSWORD, kNoStrings, kZipPassword, SampleFiles, ""},
    {"ZipWithComment", ZipWithComment, {}, 0, kNoStrings, "", SampleFiles, kZipComment},
    {"FolderWithPassword", SampleFolder, {"--password", "s3cret pass"}, SFX_ASK_PASSWORD, kNoStrings, "s3cret pass", SampleFiles, ""},
    {"Folder", SampleFolder, {"--folder", "C:\\Program Files\\Vellox"}, 0, {"C:\\Program Files\\Vellox", "", "", "", ""}, "", SampleFiles, ""},
    {"Message", SampleFolder, {"--message", "Unzip the sample?"}, 0, {"", "", "Unzip the sample?", "", ""}, "", SampleFiles, ""},
    {"Question", SampleFolder, {"--message", "Go on?", "--question"}, SFX_STARTUP_QUESTION, {"", "", "Go on?", "", ""}, "", SampleFiles, ""},
    {"OkCancel", SampleFolder, {"--message=Go on?", "--okcancel"}, SFX_STARTUP_QUESTION | SFX_STARTUP_OKCANCEL, {"", "", "Go on?", "", ""}, "", SampleFiles, ""},
    {"Title", SampleFolder, {"--title", "Sample Setup"}, SFX_CUSTOM_TITLE, {"", "", "", "Sample Setup", ""}, "", SampleFiles, ""},
    {"SetupTitle", SampleFolder, {"--setup-title"}, SFX_SETUP_TITLE, kNoStrings, "", SampleFiles, ""},
    {"Info", SampleFolder, {"--info", "-win32 -le -overwrite"}, 0, {"", "", "", "", "-win32 -le -overwrite"}, "", SampleFiles, ""},
    {"Overwrite", SampleFolder, {"--overwrite"}, SFX_OVERWRITE_DEFAULT, kNoStrings, "", SampleFiles, ""},
    {"AskPassword", SampleFolder, {"--ask-password"}, SFX_ASK_PASSWORD, kNoStrings, "", SampleFiles, ""},
    {"Auto", SampleFolder, {"--auto"}, SFX_UNATTENDED, kNoStrings, "", SampleFiles, ""},
    {"SkipPeHeaders", SampleFolder, {"--skip-pe-headers"}, SFX_CRC_SKIP_PE_HEADERS, kNoStrings, "", SampleFiles, ""},
    {"NoCrc", SampleFolder, {"--no-crc"}, 0, kNoStrings, "", SampleFiles, ""},
    {"LongestTexts", SampleFolder,
     {"--folder", kLongFolder, "--message", kLongMessage, "--title", kLongTitle, "--info", kLongInfo},
     SFX_CUSTOM_TITLE, {kLongFolder, "", kLongMessage, kLongTitle, kLongInfo}, "", SampleFiles, ""},
};

// Every case is built with both stubs; CaseName tells them apart by comparing the pointer with
// kStubs[0].
const char* const kStubs[] = {VELLOX_STUB32, VELLOX_STUB64};

// Whole-element match only, so "--message=Go on?" does not count as "--message".
bool Has(const std::vector<std::string>& options, const std::string& option) {
    return std::find(options.begin(), options.end(), option) != options.end();
}

// The tool's arguments with its password switches after the program name.
std::vector<std::string> WithPassword(std::vector<std::string> args, const std::vector<std::string>& switches,
                                      const std::string& password) {
    // The switches go after args[0], the program name: {"unzip","-t",pkg} with {"-P","pw"} becomes
    // {"unzip","-P","pw","-t",pkg}. An empty password leaves the arguments as they are.
    if (!password.empty()) args.insert(args.begin() + 1, switches.begin(), switches.end());
    return args;
}

class PackageTest : public testing::TestWithParam<std::tuple<PackageCase, const char*>> {};

// Compares the header fields found by the independent reading with what the case asked for,
// including the archive comment read from behind the end record.
void ExpectHeader(const PackageView& p, const PackageCase& c) {
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.completeMarker, 0xFFFF);
    EXPECT_EQ(p.reserved44, 8u);
    EXPECT_EQ(p.entryPoint, p.peEntryPoint);
    EXPECT_EQ(p.strings, c.strings);
    // Each string is stored with a terminator, so the block is the sum of size + 1. With
    // kNoStrings that is 5, and the archive must begin five bytes after the block.
    size_t blockSize = std::accumulate(c.strings.begin(), c.strings.end(), size_t(0),
                                       [](size_t n, const std::string& s) { return n + s.size() + 1; });
    EXPECT_EQ(p.archiveOffset, p.commandBlockOffset + blockSize);
    ZipEndFields end;
    // ASSERT stops the test here, before the comment is read at an offset the record does not
    // support.
    ASSERT_TRUE(ParseZipEndRecord(&p.bytes[p.endRecordOffset], p.bytes.size() - p.endRecordOffset, &end));
    auto commentAt = p.bytes.begin() + p.endRecordOffset + ZIP_END_RECORD_SIZE;
    std::string comment(commentAt, commentAt + end.commentLength);
    EXPECT_EQ(comment, c.comment);
    bool skip = (c.flags & SFX_CRC_SKIP_PE_HEADERS) != 0;
    // With --no-crc the stored value must be zero. Otherwise it must equal a CRC recomputed here,
    // leaving out the PE headers when the skip flag is set.
    EXPECT_EQ(p.stubCrc, Has(c.options, "--no-crc") ? 0u : StubCrcOf(p, skip));
}

// Checks that the block and archive sit in one last section appended to the stub, aligned and
// sized so the image stays well formed for the loader and objdump.
void ExpectSection(const PackageView& p) {
    ASSERT_FALSE(p.sections.empty());
    const SectionView& last = p.sections.back();
    EXPECT_EQ(last.name, "_vellox_");
    EXPECT_EQ(last.rawOffset % SFX_SECTION_ALIGNMENT, 0u);
    // The section's raw data begins exactly at the command block, so block, archive and fill all
    // lie inside it.
    EXPECT_EQ(last.rawOffset, p.commandBlockOffset);
    EXPECT_EQ(last.characteristics, 0xE2000040u);
    EXPECT_EQ(last.rawSize % p.fileAlignment, 0u);
    // Nothing may follow the section in the file.
    EXPECT_EQ(size_t(last.rawOffset) + last.rawSize, p.bytes.size());
    // The virtual size must reach at least the end of the fixed 22-byte end record, counted from
    // the section's start.
    EXPECT_GE(last.virtualSize, p.endRecordOffset + 22 - last.rawOffset);
    EXPECT_EQ(last.virtualAddress % p.sectionAlignment, 0u);
    // Needs at least two sections: the added one must begin in memory no earlier than the end of
    // the stub's own last section.
    const SectionView& before = p.sections[p.sections.size() - 2];
    EXPECT_GE(last.virtualAddress, before.virtualAddress + before.virtualSize);
    // The image size is the section's end rounded up to section alignment; an end of 0x5300 with
    // alignment 0x1000 gives 0x6000.
    EXPECT_EQ(p.sizeOfImage, (last.virtualAddress + last.virtualSize + p.sectionAlignment - 1) / p.sectionAlignment * p.sectionAlignment);
    EXPECT_EQ(p.checkSum, 0u);
    // Starts after the 22-byte end record plus the comment length read from its offset 20. Every
    // byte from there to the file's end is padding and must be zero.
    for (size_t i = p.endRecordOffset + 22 + Le16(p.bytes, p.endRecordOffset + 20); i < p.bytes.size(); ++i) {
        ASSERT_EQ(p.bytes[i], 0) << "fill at " << i;
    }
}

// Builds the case, has the builder's check, unzip, 7z and objdump accept it, reads it
// independently, then extracts it and compares the result with the source files.
TEST_P(PackageTest, ExtractorAndZipToolsAcceptThePackage) {
    const PackageCase& c = std::get<0>(GetParam());
    const char* stub = std::get<1>(GetParam());
    std::string folder = TestFolder();
    std::string source = c.makeSource(folder);
    std::string package = folder + "/package.exe";
    std::vector<std::string> args{"build", "--stub", stub, "-o", package};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(source);
    RunResult built = Sfx(args);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.err, "");
    // rfind(x, 0) == 0 is a prefix test: after a good build, no file starting with ".package.exe"
    // may remain in the folder.
    for (const std::string& name : ListFolder(folder)) EXPECT_NE(name.rfind(".package.exe", 0), 0u) << name << " left behind";

    RunResult checked = Sfx({"check", package});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    // --password encrypts with AES, which Info-ZIP's unzip does not read: 7-Zip stands in.
    bool aes = Has(c.options, "--password");
    if (!aes) {
        // unzip -t tests every entry; a "warning" in its output fails the case even when the exit
        // code is 0.
        RunResult unzipTest = RunProgram(WithPassword({"unzip", "-t", package}, {"-P", c.password}, c.password));
        EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.out << unzipTest.err;
        EXPECT_EQ(unzipTest.out.find("warning"), std::string::npos) << unzipTest.out;
    }
    ExpectedFiles files = c.files();
    // -tzip makes 7z read the file as ZIP even though the executable stub comes first.
    RunResult sevenZip = RunProgram(WithPassword({"7z", "t", "-tzip", package}, {"-p" + c.password}, c.password));
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.out << sevenZip.err;
    EXPECT_NE(sevenZip.out.find("Everything is Ok"), std::string::npos) << sevenZip.out;
    uint64_t plainSize = 0;
    for (const auto& file : files) plainSize += ReadBytes(file.second).size();
    // 7z's "Size:" total line must equal the summed sizes of the expected source files, so no data
    // is missing or added.
    EXPECT_TRUE(std::regex_search(sevenZip.out, std::regex("\nSize: +" + std::to_string(plainSize) + "\n"))) << sevenZip.out;
    // The same mingw objdump is used for both stubs; it must list the added section and write
    // nothing to standard error.
    RunResult objdump = RunProgram({"x86_64-w64-mingw32-objdump", "-h", package});
    EXPECT_EQ(objdump.exitCode, 0) << objdump.err;
    EXPECT_EQ(objdump.err, "");
    EXPECT_NE(objdump.out.find("_vellox_"), std::string::npos) << objdump.out;

    PackageView p = ReadPackage(package);
    ExpectHeader(p, c);
    ExpectSection(p);
    std::vector<WalkedEntry> entries = WalkPackage(p);
    uint64_t total = 0;
    for (const WalkedEntry& e : entries) {
        total += e.uncompressedSize;
        // Folder entries end in '/' and carry no data, so they are expected unencrypted and never
        // AES.
        bool folderEntry = e.name.back() == '/';
        // Bit 0 of the general-purpose flags marks encryption; it must be set exactly on the file
        // entries of cases with a password.
        EXPECT_EQ((e.flags & 1) != 0, !c.password.empty() && !folderEntry) << e.name;
        // Method 0 is stored and 8 is deflated; the AES method is allowed only for the files of
        // --password packages.
        EXPECT_TRUE(e.method == 0 || e.method == 8 || (aes && !folderEntry && e.method == ZIP_METHOD_AES)) << e.name;
    }
    // The header's totalSize must equal the sum of uncompressed sizes over all walked entries,
    // folders included.
    EXPECT_EQ(p.totalSize, total);

    std::string out = folder + "/out";
    // AES packages are extracted with 7z; the others with unzip, given the ZIP password when there
    // is one.
    RunResult extracted = aes ? RunProgram({"7z", "x", "-bd", "-tzip", "-p" + c.password, "-o" + out, package})
                              : RunProgram(WithPassword({"unzip", "-q", package, "-d", out}, {"-P", c.password}, c.password));
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
    // First the count of extracted files, then each file byte for byte against its source.
    EXPECT_EQ(ListFilesBelow(out).size(), files.size());
    for (const auto& [name, original] : files) EXPECT_EQ(ReadBytes(out + "/" + name), ReadBytes(original)) << name;
}

std::string CaseName(const testing::TestParamInfo<PackageTest::ParamType>& info) {
    // Produces names such as "OkCancel_Stub64".
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == kStubs[0] ? "_Stub32" : "_Stub64");
}

// 23 cases times 2 stubs gives 46 tests.
INSTANTIATE_TEST_SUITE_P(Packages, PackageTest, testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kStubs)), CaseName);

}  // namespace
