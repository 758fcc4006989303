// The engine beside Info-ZIP: archives made by zip, and packages made by
// vellox-sfx, extract to the same bytes and times as unzip gives them.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "extract/state.h"
#include "harness/abort_guard.h"
#include "startup/header.h"
#include "startup/package.h"
#include "startup/state.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/package_file.h"
#include "tests/driver/host_bridge.h"
#include "ui/state.h"

namespace engine_test {
namespace {

// Sizes sit on both sides of 2048 (2047, 2048, 2049) and at a multiple of it (14336), with zero,
// one byte and 200 KiB besides.
const std::vector<size_t> kSizes = {0, 1, 2047, 2048, 2049, 2048 * 7, 200 * 1024};

// A source tree: every size as a text-like and as an incompressible file,
// in nested folders, and one empty folder.
void MakeSourceTree(const std::string& root) {
    // CreateDirectoryA makes one level at a time, so parents come before children; results go
    // unchecked, so a folder that already exists is simply kept.
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA((root + "\\text").c_str(), nullptr);
    CreateDirectoryA((root + "\\binary").c_str(), nullptr);
    CreateDirectoryA((root + "\\binary\\deeper").c_str(), nullptr);
    CreateDirectoryA((root + "\\empty folder").c_str(), nullptr);
    for (size_t size : kSizes) {
        std::string name = std::to_string(size);
        // Pattern is seeded with the size, so each text file has its own content.
        WriteBytes(root + "\\text\\" + name + ".txt", Pattern(size, static_cast<uint32_t>(size)));
        std::string noise(size, '\0');
        // A 32-bit xorshift generator; the +1 keeps the seed away from 0, the one state it never
        // leaves. Size 2048, for example, starts from 2048 × 7919 + 1 = 16218113.
        uint32_t state = static_cast<uint32_t>(size) * 7919u + 1;
        for (char& c : noise) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            c = static_cast<char>(state);
        }
        // The space in the name also exercises the shell quoting of host commands and the name
        // handling of both extractors.
        WriteBytes(root + "\\binary\\deeper\\" + name + " bytes.bin", noise);
    }
}

// Runs a shell command through the driver; a failed assertion records the command and its output
// on the running test.
void RunOnHost(const std::string& command) {
    driver::HostResult result = driver::RunHost(command);
    // unzip says 1 for a package: it warns of the bytes in front of the archive.
    ASSERT_TRUE(result.exitCode == 0 || (result.exitCode == 1 && command.rfind("unzip", 0) == 0))
        << command << "\n" << result.output;
}

// Host commands take Unix paths, quoted for the shell, so names with spaces survive.
std::string Quoted(const std::string& windowsPath) {
    return driver::ShellQuote(driver::UnixPath(windowsPath));
}

// FILE_FLAG_BACKUP_SEMANTICS lets folders open as well; a path that cannot be opened yields a zero
// time instead of a failure.
FILETIME WriteTime(const std::string& path) {
    FILETIME written = {};
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        GetFileTime(file, nullptr, nullptr, &written);
        CloseHandle(file);
    }
    return written;
}

// Joins the two halves into one count of 100-nanosecond intervals, so two times can be subtracted.
uint64_t Ticks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Both trees hold the same names and the same bytes, and their files the same
// times. Where the archive also keeps exact times in extra fields, unzip takes
// those, and the MS-DOS time that the extractor takes lies within 2 seconds.
void ExpectSameTrees(const std::string& ours, const std::string& unzipped, bool exactTimes) {
    // Names are relative to each root, and folders end in a backslash, which the skip below relies
    // on.
    std::vector<std::string> names = ListTree(ours);
    ASSERT_EQ(names, ListTree(unzipped));
    // Two empty trees would pass every check below, so an empty listing is refused.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        if (name.back() == '\\') continue;
        SCOPED_TRACE(name);
        EXPECT_TRUE(ReadBytes(ours + "\\" + name) == ReadBytes(unzipped + "\\" + name));
        uint64_t a = Ticks(WriteTime(ours + "\\" + name));
        uint64_t b = Ticks(WriteTime(unzipped + "\\" + name));
        // 20,000,000 intervals of 100 ns make 2 seconds, the resolution of an MS-DOS time.
        const uint64_t twoSeconds = 20000000;
        if (exactTimes) {
            EXPECT_EQ(a, b);
        } else {
            // Absolute difference taken without unsigned wrap-around: 10 s against 11 s gives
            // 10,000,000, below the limit.
            EXPECT_LT(a > b ? a - b : b - a, twoSeconds);
        }
    }
}

class EngineInterop : public EngineTest {};

TEST_F(EngineInterop, ArchivesOfZipExtractAsUnzipDoes) {
    struct ZipCase {
        const char* label;
        std::string options;
        const char* password;  // none: not encrypted
        bool exactTimes;       // no extra fields with times of their own
    };
    // Without -X, zip keeps extra fields with their own times, so only the first case allows the
    // 2-second gap. -0 stores, -9 deflates hardest and -P encrypts.
    const std::vector<ZipCase> cases = {
        {"deflated, with extra fields", "-r", nullptr, false},
        {"stored", "-r -X -0", nullptr, true},
        {"deflated at the best compression", "-r -X -9", nullptr, true},
        {"encrypted (bit 3, descriptors)", "-r -X -P secret", "secret", true},
    };
    MakeSourceTree(Path("src"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const ZipCase& c = cases[i];
        SCOPED_TRACE(c.label);
        std::string zipFile = Path("case" + std::to_string(i) + ".zip");
        std::string unzipped = Path("unzip" + std::to_string(i));
        // Zipping "." from inside src makes entry names relative to src, without the src folder
        // itself.
        RunOnHost("cd " + Quoted(Path("src")) + " && zip -q " + c.options + " " + Quoted(zipFile) + " .");
        // The one encrypted case uses "secret", matching the -P option given to zip.
        RunOnHost("unzip -q -o " + std::string(c.password ? "-P secret " : "") + Quoted(zipFile) + " -d " +
                  Quoted(unzipped));
        std::string archive = ReadBytes(zipFile);
        ASSERT_FALSE(archive.empty());

        out_ = Path("ours" + std::to_string(i));
        WriteArchive(archive);
        ASSERT_EQ(OpenPackage(archivePath_), 0);
        // enteredPassword is a plain char pointer, hence the cast; it stays null for the
        // unencrypted cases.
        enteredPassword = const_cast<char*>(c.password);
        driver::BoxAnswerer answerer;
        // The second argument is the overwrite setting; with 0, as in the overwrite tests, an
        // existing file raises a question.
        EXPECT_EQ(RunEngine(out_, 1), 0);
        EXPECT_TRUE(answerer.Finish().empty());
        ExpectSameTrees(out_, unzipped, c.exactTimes);
    }
}

// InitPackage on a real package, with its own header in place of the test's.
int OpenRealPackage(const std::string& package) {
    // Clears the engine globals, so nothing from the previous case or from the fixture's own
    // package carries over.
    ResetEngine();
    // Takes the header from the built package file instead of the one the fixture supplies for its
    // test archives.
    sfxHeader = PackageFile(package).Header();
    // lstrcpynA copies at most PATH_BUFFER_SIZE - 1 characters and always ends the copy with a
    // null.
    lstrcpynA(packagePath, package.c_str(), PATH_BUFFER_SIZE);
    // Returns 0 when InitPackage runs to its end; otherwise returns the code with which it ended
    // the run.
    return RunUnderAbortPoint([] { InitPackage(); });
}

TEST_F(EngineInterop, PackagesOfTheBuilderExtractAsUnzipDoes) {
    struct PackageCase {
        const char* label;
        std::vector<std::string> options;
        const char* password;
        bool aes;  // Info-ZIP's unzip reads no AES: 7-Zip compares those
    };
    // Only the first case passes --folder, which the check on unzipFolder below relies on. A
    // password with no --encryption gives the AES-256 case.
    const std::vector<PackageCase> cases = {
        {"a folder, zipped by the builder", {"--folder", "C:\\from the package"}, nullptr, false},
        {"a folder, AES-256", {"--password", "pass word"}, "pass word", true},
        {"a folder, AES-128", {"--password", "pass word", "--encryption", "aes128"}, "pass word", true},
        {"a folder, traditional encryption", {"--password", "pass word", "--encryption", "zipcrypto"}, "pass word", false},
    };
    MakeSourceTree(Path("src"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const PackageCase& c = cases[i];
        SCOPED_TRACE(c.label);
        std::string package = Path("package" + std::to_string(i) + ".exe");
        // The builder takes -o and the package path, then the case's options, with the source
        // folder last.
        std::vector<std::string> arguments = {"-o", driver::UnixPath(package)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(driver::UnixPath(Path("src")));
        driver::HostResult built = driver::BuildPackage(arguments);
        ASSERT_EQ(built.exitCode, 0) << built.output;
        std::string unzipped = Path("unzip" + std::to_string(i));
        // For 7-Zip, x extracts with paths, -y answers yes, -bd hides progress and -tzip reads the
        // executable as a ZIP archive; its output is discarded.
        if (c.aes) {
            RunOnHost("7z x -y -bd -tzip -p" + driver::ShellQuote(c.password) + " -o" + Quoted(unzipped) + " " +
                      Quoted(package) + " >/dev/null");
        } else {
            // unzip exits with 1 here because of the bytes in front of the archive, and RunOnHost
            // accepts that.
            RunOnHost("unzip -q -o " + std::string(c.password ? "-P " + driver::ShellQuote(c.password) + " " : "") +
                      Quoted(package) + " -d " + Quoted(unzipped));
        }

        ASSERT_EQ(OpenRealPackage(package), 0);
        EXPECT_NE(sfxHeader.stubCrc, 0u);  // the self-check ran
        // Only case 0 sets a folder in the package header.
        if (i == 0) {
            EXPECT_STREQ(unzipFolder, "C:\\from the package");
        }
        enteredPassword = const_cast<char*>(c.password);
        out_ = Path("ours" + std::to_string(i));
        driver::BoxAnswerer answerer;
        EXPECT_EQ(RunEngine(out_, 1), 0);
        EXPECT_TRUE(answerer.Finish().empty());
        // Packages are held to exactly equal times, with no 2-second allowance.
        ExpectSameTrees(out_, unzipped, true);
    }
    // Leaves no state from the last package for later tests.
    ResetEngine();
}

}  // namespace
}  // namespace engine_test
