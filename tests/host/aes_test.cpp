// AES entries on the builder's side: what build writes and names, where the
// password comes from, AES archives of other tools as sources, and the
// refusals of the 0x9901 rule, each naming the entry, nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "format/zip_aes.h"
#include "support/tools.h"

namespace {

const std::string kPassword = "c0rrect horse";

// Finds "name " and skips the spaces after it, then returns the rest of that line, or "" when the
// name is absent. "encryption   AES-256\n" gives "AES-256".
std::string Field(const std::string& out, const std::string& name) {
    size_t at = out.find(name + " ");
    if (at == std::string::npos) return "";
    size_t start = out.find_first_not_of(' ', at + name.size());
    return out.substr(start, out.find('\n', start) - start);
}

// A folder of a small file (AE-2) and a larger one (AE-1).
std::string MakeFolder(const std::string& folder) {
    std::string source = folder + "/src";
    // small.txt holds 4 bytes, and sub/text.txt holds 5000 'x' characters.
    Shell("mkdir -p '" + source + "/sub' && printf 'tiny' > '" + source + "/small.txt' && head -c 5000 /dev/zero | tr '\\0' x > '" +
          source + "/sub/text.txt'");
    return source;
}

// 7-Zip's AES-256 archive of MakeFolder's files.
std::string Make7zArchive(const std::string& folder) {
    std::string zip = folder + "/7z.zip";
    // Running 7z from inside the source folder stores the entries under paths relative to it.
    RunResult made = Shell("cd '" + MakeFolder(folder) + "' && 7z a -bd -tzip -mem=AES256 -p'" + kPassword + "' '" + zip +
                           "' . >/dev/null");
    // EXPECT rather than ASSERT, so the path is returned even when 7z failed.
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return zip;
}

TEST(Aes, BuildWritesAes256ThatOtherToolsOpen) {
    std::string folder = TestFolder();
    std::string package = folder + "/p.exe";
    // The password reaches build only through the variable P, set by env for that one run.
    RunResult built = RunProgram({"env", "P=" + kPassword, VELLOX_SFX, "build", "--stub", VELLOX_STUB64,
                                  "--password-env", "P", "-o", package, MakeFolder(folder)});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // rfind at position 0 returning 0 tests that the line starts with "AES-256".
    EXPECT_EQ(Field(built.out, "encryption").rfind("AES-256", 0), 0u) << built.out;
    EXPECT_NE(Field(built.out, "encryption").find("Windows 7"), std::string::npos) << built.out;
    // The password must not appear anywhere in build's output.
    EXPECT_EQ(built.out.find(kPassword), std::string::npos);
    RunResult checked = Sfx({"check", "--password", kPassword, package});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(Field(checked.out, "encryption"), "AES-256 (2 entries); AES needs Windows 7 or later") << checked.out;
    // A separate tool must accept the package with the same password.
    EXPECT_EQ(RunProgram({"7z", "t", "-bd", "-tzip", "-p" + kPassword, package}).exitCode, 0);
    // The small file is AE-2 (CRC-32 0), the other AE-1.
    std::vector<uint8_t> bytes = ReadBytes(package);
    // The two patterns differ only in their fifth byte, and both must occur somewhere in the
    // package.
    const std::vector<uint8_t> ae2 = {0x01, 0x99, 0x07, 0x00, 0x02, 0x00, 'A', 'E', 0x03};
    const std::vector<uint8_t> ae1 = {0x01, 0x99, 0x07, 0x00, 0x01, 0x00, 'A', 'E', 0x03};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), ae2.begin(), ae2.end()), bytes.end());
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), ae1.begin(), ae1.end()), bytes.end());

    RunResult wrong = Sfx({"check", "--password", "not it", package});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("the password does not fit it"), std::string::npos) << wrong.err;
}

TEST(Aes, PasswordSourcesAndEncryptionKinds) {
    std::string folder = TestFolder();
    std::string source = MakeFolder(folder);
    // The file holds "pw", CRLF, then "x". Only the first line counts as the password, so the
    // later check with "pw" covers this case too.
    WriteBytes(folder + "/pw.txt", std::vector<uint8_t>{'p', 'w', '\r', '\n', 'x'});
    struct Case {
        const char* name;
        std::vector<std::string> options;
        int exitCode;
        const char* expected;  // in the encryption line, or on standard error
    } cases[] = {
        {"a file's first line", {"--password-file", folder + "/pw.txt"}, 0, "AES-256"},
        {"AES-128", {"--password", "pw", "--encryption", "aes128"}, 0, "AES-128"},
        {"AES-192", {"--password", "pw", "--encryption", "aes192"}, 0, "AES-192"},
        {"traditional, with a warning", {"--password", "pw", "--encryption", "zipcrypto"}, 0, "zipcrypto is weak"},
        {"an unset variable", {"--password-env", "VELLOX_NO_SUCH_VARIABLE"}, 2, "is not set"},
        {"a missing file", {"--password-file", folder + "/none.txt"}, 2, "cannot be read"},
        {"an unknown kind", {"--password", "pw", "--encryption", "aes512"}, 2, "aes256, aes192, aes128 or zipcrypto"},
        {"a kind without a password", {"--encryption", "aes128"}, 2, "--encryption goes with"},
    };
    // SCOPED_TRACE puts the case's name into every failure inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"build", "--stub", VELLOX_STUB64, "-o", folder + "/p.exe"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(source);
        RunResult built = Sfx(args);
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err;
        // The expected text is looked for in standard output and standard error together, since
        // warnings and refusals may use either.
        EXPECT_NE((built.out + built.err).find(c.expected), std::string::npos) << built.out << built.err;
        if (c.exitCode == 0) {
            // Every case that builds used the password "pw", so a single check command fits them
            // all.
            RunResult checked = Sfx({"check", "--password", "pw", folder + "/p.exe"});
            EXPECT_EQ(checked.exitCode, 0) << checked.err;
        }
        // The package is removed so that the next case cannot pass on the previous one's output.
        Shell("rm -f '" + folder + "/p.exe'");
    }
}

TEST(Aes, ArchivesOfOtherToolsAreVerifiedWithThePassword) {
    std::string folder = TestFolder();
    std::string zip = Make7zArchive(folder);
    std::string package = folder + "/p.exe";
    // Without a password the build still succeeds, but it must warn that the two encrypted entries
    // could not be verified.
    RunResult without = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, zip});
    EXPECT_EQ(without.exitCode, 0) << without.err;
    EXPECT_NE(without.err.find("2 AES-encrypted entries"), std::string::npos) << without.err;
    EXPECT_NE(without.err.find("could not be verified"), std::string::npos) << without.err;
    RunResult with = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, "--password", kPassword, zip});
    EXPECT_EQ(with.exitCode, 0) << with.err;
    EXPECT_EQ(with.err.find("could not be verified"), std::string::npos) << with.err;
    EXPECT_EQ(Sfx({"check", "--password", kPassword, package}).exitCode, 0);
    EXPECT_EQ(RunProgram({"7z", "t", "-bd", "-tzip", "-p" + kPassword, package}).exitCode, 0);
    // Removing the package first lets the Exists check below show that the failed build left
    // nothing behind.
    Shell("rm -f '" + package + "'");
    RunResult wrong = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, "--password", "not it", zip});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("the password does not fit it"), std::string::npos) << wrong.err;
    EXPECT_FALSE(Exists(package));
}

// A spanned set's AES entries, checked across its disks.
TEST(Aes, CheckVerifiesASpannedSet) {
    std::string folder = TestFolder();
    std::string source = MakeFolder(folder);
    // 150000 random bytes hardly compress, so the data exceeds the 120k span size and must cross
    // disks.
    Shell("head -c 150000 /dev/urandom > '" + source + "/sub/big.bin'");
    std::string set = folder + "/set";
    RunResult built = Sfx({"build", "-q", "--stub", VELLOX_STUB64, "--password", kPassword, "--span", "120k", "--span-dir", set,
                           "-o", "SETUP.EXE", source});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // Check is given the first disk's program together with the set's folder, so it can reach
    // every disk.
    RunResult checked = Sfx({"check", "--password", kPassword, "--span-dir", set, set + "/disk1/SETUP.EXE"});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("every entry decoded"), std::string::npos) << checked.out;
    RunResult wrong = Sfx({"check", "--password", "not it", "--span-dir", set, set + "/disk1/SETUP.EXE"});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("the password does not fit it"), std::string::npos) << wrong.err;
}

// Every AES record of 7-Zip's archive (local and central) changed alike, or
// one of them; the data changed after the fact.
TEST(Aes, TheRuleOfTheAesFieldRefusesNamingTheEntry) {
    std::string folder = TestFolder();
    std::vector<uint8_t> original = ReadBytes(Make7zArchive(folder));
    const std::vector<uint8_t> header = {0x01, 0x99, 0x07, 0x00};
    std::vector<size_t> records;  // where each record's data begins
    // The search resumes one byte past each match, and each record stores the offset just past its
    // four-byte header.
    for (auto at = original.begin(); (at = std::search(at, original.end(), header.begin(), header.end())) != original.end(); ++at) {
        records.push_back(size_t(at - original.begin()) + header.size());
    }
    // The cases below rely on exactly four records.
    ASSERT_EQ(records.size(), 4u) << "two entries, each with a local and a central record";
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
        const char* reason;
    } cases[] = {
        {"strength 0", [&](std::vector<uint8_t>& b) { for (size_t r : records) b[r + 4] = 0; }, ZipAesProblemText(ZIP_AES_BAD_STRENGTH)},
        {"strength 4", [&](std::vector<uint8_t>& b) { for (size_t r : records) b[r + 4] = 4; }, ZipAesProblemText(ZIP_AES_BAD_STRENGTH)},
        {"vendor version 3", [&](std::vector<uint8_t>& b) { for (size_t r : records) b[r] = 3; }, ZipAesProblemText(ZIP_AES_BAD_VERSION)},
        {"inner method LZMA", [&](std::vector<uint8_t>& b) { for (size_t r : records) b[r + 5] = 14; }, "compression method 14 (LZMA) is not supported"},
        {"inner method BZip2", [&](std::vector<uint8_t>& b) { for (size_t r : records) b[r + 5] = 12; }, "compression method 12 (BZip2) is not supported"},
        {"AES inside AES", [&](std::vector<uint8_t>& b) { for (size_t r : records) b[r + 5] = 99; }, "compression method 99 (AES) is not supported"},
        {"local and central differ", [&](std::vector<uint8_t>& b) { b[records[0] + 4] = 1; }, ZipAesProblemText(ZIP_AES_FIELDS_DIFFER)},
        {"no field", [&](std::vector<uint8_t>& b) { for (size_t r : records) b[r - 4] = 0x02; }, ZipAesProblemText(ZIP_AES_NO_FIELD)},
        {"a flipped byte in the authentication code",
         [&](std::vector<uint8_t>& b) {
             // The last byte of the first entry's data: its code's last.
             b[30 + Le16(b, 26) + Le16(b, 28) + Le32(b, 18) - 1] ^= 1;
         },
         "authentication code does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an unchanged copy of 7-Zip's archive.
        std::vector<uint8_t> bytes = original;
        c.change(bytes);
        WriteBytes(folder + "/bad.zip", bytes);
        std::string package = folder + "/bad.exe";
        RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, "--password", kPassword, folder + "/bad.zip"});
        // Each refusal must exit with 1, name the entry and give the case's reason, and it must
        // not leave a package.
        EXPECT_EQ(built.exitCode, 1) << built.err;
        EXPECT_NE(built.err.find("entry '"), std::string::npos) << built.err;
        EXPECT_NE(built.err.find(c.reason), std::string::npos) << built.err;
        EXPECT_FALSE(Exists(package));
    }
}

}  // namespace
