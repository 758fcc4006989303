// Reproducible packages: with SOURCE_DATE_EPOCH, the same inputs give the
// same bytes whenever, wherever and by whomever they are built, and no time
// after the epoch reaches the package.
#include <gtest/gtest.h>

#include <regex>

#include "support/package_view.h"
#include "support/tools.h"

namespace {

const char kEpoch2020[] = "1577836800";  // 2020-01-01 00:00:00 UTC
const char kEpoch2021[] = "1609459200";  // 2021-01-01 00:00:00 UTC
const uint16_t kDos2020Date = (2020 - 1980) << 9 | 1 << 5 | 1;

// A folder whose files differ in time and mode: one older than both epochs,
// the others as new as the test run; a subfolder; a program.
std::string MakeTree(const std::string& folder) {
    std::string tree = folder + "/tree";
    RunResult made = Shell("mkdir -p '" + tree + "/sub' && cd '" + tree + "' && "
                           "printf 'old text' > old.txt && printf 'new text, new text' > new.txt && "
                           "printf '#!/bin/sh\\necho hi\\n' > tool.sh && printf 'deep' > sub/deep.txt && "
                           "chmod 600 old.txt && chmod 644 new.txt && chmod 755 tool.sh && "
                           "TZ=UTC touch -d '2001-02-03 04:05:06' old.txt");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return tree;
}

// An existing archive of the folder, made by a ZIP tool with its own
// extended timestamps and owner fields.
std::string MakeZip(const std::string& folder) {
    std::string zip = folder + "/source.zip";
    RunResult made = Shell("cd '" + MakeTree(folder) + "' && TZ=UTC zip -q -r '" + zip + "' .");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return zip;
}

// Builds with the epoch (nullptr: unset) and the time zone in the environment.
void Build(const std::string& source, const std::string& package, const char* epoch, const char* zone = "UTC",
           const std::vector<std::string>& options = {}) {
    std::vector<std::string> line{"env", "-u", "SOURCE_DATE_EPOCH", "TZ=" + std::string(zone)};
    if (epoch) line.push_back("SOURCE_DATE_EPOCH=" + std::string(epoch));
    line.insert(line.end(), {VELLOX_SFX, "build", "-q", "--stub", VELLOX_STUB64, "-o", package});
    line.insert(line.end(), options.begin(), options.end());
    line.push_back(source);
    RunResult built = RunProgram(line);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    ASSERT_EQ(built.out, "");
}

const WalkedEntry* Find(const std::vector<WalkedEntry>& entries, const std::string& name) {
    for (const WalkedEntry& e : entries) {
        if (e.name == name) return &e;
    }
    ADD_FAILURE() << name << " is missing";
    return nullptr;
}

struct SourceCase {
    const char* name;
    std::string (*make)(const std::string& folder);
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class ReproducibleTest : public testing::TestWithParam<SourceCase> {};

TEST_P(ReproducibleTest, SameEpochGivesSameBytesAfterTheSourceWasTouched) {
    std::string folder = TestFolder();
    std::string source = GetParam().make(folder);
    Build(source, folder + "/first.exe", kEpoch2020);
    // Newer times and another mode with the same execute bits, as another
    // checkout under another umask would give.
    RunResult touched = Shell("sleep 1 && touch '" + folder + "/tree/new.txt' '" + folder + "/tree/tool.sh' '" + source +
                              "' && chmod 640 '" + folder + "/tree/new.txt'");
    ASSERT_EQ(touched.exitCode, 0) << touched.err;
    Build(source, folder + "/second.exe", kEpoch2020, "JST-9");
    EXPECT_EQ(ReadBytes(folder + "/first.exe"), ReadBytes(folder + "/second.exe"));
}

TEST_P(ReproducibleTest, AnEpochBeforeTheNewerFilesChangesTheirTimesOnly) {
    std::string folder = TestFolder();
    std::string source = GetParam().make(folder);
    Build(source, folder + "/2020.exe", kEpoch2020);
    Build(source, folder + "/2021.exe", kEpoch2021);
    EXPECT_NE(ReadBytes(folder + "/2020.exe"), ReadBytes(folder + "/2021.exe"));
    std::vector<WalkedEntry> entries = WalkPackage(ReadPackage(folder + "/2020.exe"));
    for (const char* name : {"new.txt", "tool.sh", "sub/deep.txt"}) {
        if (const WalkedEntry* e = Find(entries, name)) {
            EXPECT_EQ(e->dosDate, kDos2020Date) << name;
            EXPECT_EQ(e->dosTime, 0) << name;
        }
    }
    // The ZIP tool wrote the old file's time in the test's zone, UTC here.
    if (const WalkedEntry* old = Find(entries, "old.txt")) {
        EXPECT_EQ(old->dosDate, (2001 - 1980) << 9 | 2 << 5 | 3);
        EXPECT_EQ(old->dosTime, 4 << 11 | 5 << 5 | 6 / 2);
    }
}

const SourceCase kSources[] = {{"Folder", MakeTree}, {"ExistingZip", MakeZip}};

INSTANTIATE_TEST_SUITE_P(Sources, ReproducibleTest, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

TEST(Reproducible, NoTimeAfterTheEpochInTheExtendedTimestamps) {
    std::string folder = TestFolder();
    Build(MakeZip(folder), folder + "/package.exe", kEpoch2020);
    RunResult listed = RunProgram({"zipinfo", "-v", folder + "/package.exe"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    std::regex stamp("file last modified on \\(UT extra field modtime\\): (\\d{4}) ");
    int stamps = 0;
    for (std::sregex_iterator at(listed.out.begin(), listed.out.end(), stamp), end; at != end; ++at, ++stamps) {
        EXPECT_LE(std::stoi((*at)[1]), 2020) << (*at)[0];
    }
    EXPECT_GT(stamps, 0) << "the fixture's ZIP tool wrote no extended timestamps";
}

TEST(Reproducible, StoredModesTellOnlyFolderAndExecutable) {
    std::string folder = TestFolder();
    Build(MakeTree(folder), folder + "/package.exe", nullptr);
    RunResult listed = RunProgram({"zipinfo", folder + "/package.exe"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    for (const auto& expected : std::vector<std::pair<std::string, std::string>>{
             {"old.txt", "-rw-r--r--"}, {"new.txt", "-rw-r--r--"}, {"tool.sh", "-rwxr-xr-x"}, {"sub/", "drwxr-xr-x"}}) {
        std::regex line("\n" + expected.second + " .* " + expected.first + "\n");
        EXPECT_TRUE(std::regex_search(listed.out, line)) << expected.first << " is not " << expected.second << "\n"
                                                         << listed.out;
    }
}

TEST(Reproducible, EncryptedPackageIsTheSameAndStillOpensWithItsPassword) {
    std::string folder = TestFolder();
    std::string tree = MakeTree(folder);
    Build(tree, folder + "/first.exe", kEpoch2020, "UTC", {"--password", "pass word"});
    Build(tree, folder + "/second.exe", kEpoch2020, "UTC", {"--password", "pass word"});
    EXPECT_EQ(ReadBytes(folder + "/first.exe"), ReadBytes(folder + "/second.exe"));
    // AES, which Info-ZIP's unzip does not read: 7-Zip tests it.
    RunResult tested = RunProgram({"7z", "t", "-bd", "-tzip", "-ppass word", folder + "/first.exe"});
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
}

TEST(Reproducible, SignedPackageIsTheSameAtAnotherTime) {
    // The signature's signing time is the epoch, not the clock.
    std::string folder = TestFolder();
    std::string cert = folder + "/cert.pem", key = folder + "/key.pem";
    RunResult made = RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Reproducible",
                                 "-keyout", key, "-out", cert});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::string tree = MakeTree(folder);
    Build(tree, folder + "/first.exe", kEpoch2020, "UTC", {"--sign-with", cert, key});
    RunProgram({"sleep", "1.1"});
    Build(tree, folder + "/second.exe", kEpoch2020, "UTC", {"--sign-with", cert, key});
    EXPECT_EQ(ReadBytes(folder + "/first.exe"), ReadBytes(folder + "/second.exe"));
}

TEST(Reproducible, EncryptedEntryWithDescriptorKeepsTheTimeItsPasswordCheckUses) {
    // Read from standard input, an entry gets a data descriptor, and its
    // encryption header then checks the password against the entry's time.
    std::string folder = TestFolder();
    std::string zip = folder + "/source.zip";
    RunResult made = Shell("printf 'new text' | 7z a -tzip -sinew.txt -ppw -mem=ZipCrypto '" + zip + "' >/dev/null");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    Build(zip, folder + "/package.exe", kEpoch2020);
    RunResult tested = RunProgram({"unzip", "-t", "-P", "pw", folder + "/package.exe"});
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
    std::vector<WalkedEntry> entries = WalkPackage(ReadPackage(folder + "/package.exe"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].flags & 0x8, 0) << "the fixture has no data descriptor";
    EXPECT_NE(entries[0].dosDate, kDos2020Date);
}

TEST(Reproducible, StubLinkTimeAfterTheEpochIsClamped) {
    std::string folder = TestFolder();
    std::vector<uint8_t> stub = ReadBytes(VELLOX_STUB64);
    uint32_t timeStamp = Le32(stub, 60) + 8;
    struct StampCase {
        uint32_t linked;
        uint32_t packaged;
    };
    for (const StampCase& c : {StampCase{0x7FFFFFFF, 1577836800u}, StampCase{1000, 1000}}) {
        SCOPED_TRACE(c.linked);
        PutLe32(stub, timeStamp, c.linked);
        WriteBytes(folder + "/stub.exe", stub);
        RunResult built = RunProgram({"env", "SOURCE_DATE_EPOCH=" + std::string(kEpoch2020), VELLOX_SFX, "build", "-q", "--stub",
                                      folder + "/stub.exe", "-o", folder + "/package.exe", VELLOX_SAMPLE});
        ASSERT_EQ(built.exitCode, 0) << built.err;
        EXPECT_EQ(Le32(ReadBytes(folder + "/package.exe"), timeStamp), c.packaged);
        EXPECT_EQ(Sfx({"check", folder + "/package.exe"}).exitCode, 0);
    }
}

}  // namespace
