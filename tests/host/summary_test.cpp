// What a build tells: a summary on standard output whose numbers match the
// package, nothing with --quiet, and a progress line only on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/package_view.h"
#include "support/tools.h"

namespace {

// Three files (one that deflates, one that does not, one empty) in two folders.
std::string MakeKnownSource(const std::string& folder, size_t noiseSize = 4096) {
    std::string tree = folder + "/tree";
    // Makes a.txt from 1000 'a' characters, which deflates well, and an empty sub/empty.txt.
    RunResult made = Shell("mkdir -p '" + tree + "/sub' && cd '" + tree + "' && printf 'a%.0s' $(seq 1 1000) > a.txt && "
                           ": > sub/empty.txt");
    EXPECT_EQ(made.exitCode, 0) << made.err;
    std::vector<uint8_t> noise(noiseSize);
    // A fixed seed and a linear congruential step give the same near-random bytes on every run.
    // Those bytes should not shrink when deflated.
    uint32_t state = 2024;
    for (uint8_t& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    WriteBytes(tree + "/noise.bin", noise);
    return tree;
}

// A source that takes the builder well over the moment before progress shows.
std::string MakeSlowSource(const std::string& folder) {
    std::string tree = folder + "/slow";
    RunProgram({"mkdir", "-p", tree});
    // 12 << 20 bytes is the 12.0 MiB that the progress test expects to see.
    std::vector<uint8_t> text(12 << 20);
    uint32_t state = 7;
    for (uint8_t& byte : text) {
        state = state * 1103515245u + 12345u;
        // The top 4 bits of the state choose one of the 16 hex digits.
        byte = uint8_t("0123456789abcdef"[state >> 28]);
    }
    WriteBytes(tree + "/big.txt", text);
    return tree;
}

// The value of a "label   value" line of the summary.
std::string Field(const std::string& summary, const std::string& label) {
    std::smatch found;
    // Matches the label at the start of a line, then at least two spaces, then the value up to the
    // newline. So "package" does not match the "package size" line, which has only one space after
    // "package".
    if (!std::regex_search(summary, found, std::regex("(^|\n)" + label + "  +([^\n]*)\n"))) {
        ADD_FAILURE() << "no " << label << " in\n" << summary;
        return "";
    }
    return found[2];
}

std::string Bytes(uint64_t n) { return std::to_string(n) + " bytes"; }

TEST(Summary, NumbersMatchThePackage) {
    std::string folder = TestFolder();
    std::string package = folder + "/package.exe";
    RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, "--auto", "--overwrite", MakeKnownSource(folder)});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.err, "");

    uint64_t compressed = 0;
    for (const WalkedEntry& e : WalkPackage(ReadPackage(package))) compressed += e.compressedSize;
    // 5096 is the source's original size, 1000 + 4096 + 0.
    EXPECT_LT(compressed, 5096u);
    char ratio[16];
    // For example, a compressed total of 4130 gives 100 × 4130 / 5096 = 81.04, printed as "81.0%".
    snprintf(ratio, sizeof ratio, "%.1f%%", 100.0 * double(compressed) / 5096);
    uint64_t size = ReadBytes(package).size();

    EXPECT_EQ(Field(built.out, "files"), "3");
    // The one expected folder is sub. The tree's own root is not counted.
    EXPECT_EQ(Field(built.out, "folders"), "1");
    EXPECT_EQ(Field(built.out, "original size"), Bytes(1000 + 4096 + 0));
    EXPECT_EQ(Field(built.out, "compressed size"), Bytes(compressed));
    EXPECT_EQ(Field(built.out, "ratio"), std::string(ratio) + " (compressed of original)");
    EXPECT_EQ(Field(built.out, "package size"), Bytes(size));
    // --auto and --overwrite are expected to show up as exactly these two flag names, in this
    // order.
    EXPECT_EQ(Field(built.out, "flags"), "SFX_OVERWRITE_DEFAULT SFX_UNATTENDED");
    EXPECT_EQ(Field(built.out, "package"), package + " (" + Bytes(size) + ")");
}

TEST(Summary, SpannedSetListsEveryVolume) {
    std::string folder = TestFolder();
    std::string dir = folder + "/set";
    RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", "SETUP.EXE", "--span", "96k", "--span-dir", dir,
                           "--password", "pw", MakeKnownSource(folder, 100000)});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    std::vector<std::string> files = ListFilesBelow(dir);
    // The .windows-label files are left out of the count and are not expected in the listed
    // volumes.
    files.erase(std::remove_if(files.begin(), files.end(), [](const std::string& f) { return f.find(".windows-label") != std::string::npos; }),
                files.end());
    ASSERT_GT(files.size(), 2u) << "the fixture fits on one disk";
    std::string listed;
    uint64_t total = 0;
    // ListFilesBelow sorts the names, and the summary must show these volume lines together, in
    // that order.
    for (const std::string& file : files) {
        uint64_t size = ReadBytes(dir + "/" + file).size();
        total += size;
        listed += "volume              " + dir + "/" + file + " (" + Bytes(size) + ")\n";
    }
    EXPECT_NE(built.out.find(listed), std::string::npos) << built.out;
    // For a spanned set, the package size is the sum of all the volume sizes.
    EXPECT_EQ(Field(built.out, "package size"), Bytes(total));
    EXPECT_EQ(Field(built.out, "flags"), "SFX_ASK_PASSWORD SFX_SPANNED");
    EXPECT_EQ(Field(built.out, "files"), "3");
    // Each encrypted file carries a 12-byte encryption header.
    std::smatch compressed;
    std::string value = Field(built.out, "compressed size");
    ASSERT_TRUE(std::regex_match(value, compressed, std::regex("(\\d+) bytes")));
    // The noise does not shrink, so the total is at least its 100000 bytes plus the three headers.
    EXPECT_GE(std::stoull(compressed[1]), 100000u + 3 * 12);
}

TEST(Summary, QuietBuildSaysNothing) {
    std::string folder = TestFolder();
    // Both spellings must give empty stdout and empty stderr.
    for (const char* quiet : {"-q", "--quiet"}) {
        RunResult built = Sfx({"build", quiet, "--stub", VELLOX_STUB64, "-o", folder + "/package.exe", MakeKnownSource(folder)});
        EXPECT_EQ(built.exitCode, 0) << built.err;
        EXPECT_EQ(built.out, "") << quiet;
        EXPECT_EQ(built.err, "") << quiet;
    }
}

TEST(Progress, ShownOnATerminalWipedAtTheEndAndNeverInAPipe) {
    std::string folder = TestFolder();
    std::string slow = MakeSlowSource(folder);
    // Every path is single-quoted for the shell, and VELLOX_STUB64 joins the string literals
    // around it.
    std::string build = std::string("'") + VELLOX_SFX + "' build --stub '" VELLOX_STUB64 "' -o '" + folder + "/package.exe' '" + slow + "'";

    // 2>&1 comes first, so stderr goes to the pipe before stdout is sent to /dev/null. cat
    // therefore sees only stderr, which here is not a terminal.
    RunResult piped = Shell(build + " 2>&1 >/dev/null | cat");
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out, "");

    // script gives the builder a terminal; its output holds what the terminal got.
    RunResult onTerminal = RunProgram({"script", "-qec", build, "/dev/null"});
    ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.out << onTerminal.err;
    // A carriage return followed by erase-to-end-of-line clears the current progress line.
    const std::string wipe = "\r\033[K";
    size_t line = onTerminal.out.find(wipe + "vellox-sfx: zipping ");
    EXPECT_NE(line, std::string::npos) << onTerminal.out;
    // The source holds a single entry, so the count reads 0/1 or 1/1.
    EXPECT_TRUE(std::regex_search(onTerminal.out, std::regex("vellox-sfx: zipping [01]/1 entries, [0-9.]+ MiB of 12.0 MiB")))
        << onTerminal.out;
    size_t summary = onTerminal.out.find("files ");
    ASSERT_NE(summary, std::string::npos) << onTerminal.out;
    // The last wipe at or before the summary must end exactly where the summary begins. That shows
    // the final progress line was erased before the summary was printed.
    EXPECT_EQ(onTerminal.out.rfind(wipe, summary), summary - wipe.size()) << "the last progress line was left standing";
}

}  // namespace
