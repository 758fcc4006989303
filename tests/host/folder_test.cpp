// Folder sources: what the zipped folder holds, in which order, with which
// times and methods, and that the same folder gives the same package.
#include <gtest/gtest.h>

#include "support/package_view.h"
#include "support/tools.h"

namespace {

// A folder with a subfolder, an empty folder, names that sort differently by
// component and as whole paths, fixed times, and incompressible data.
std::string MakeTree(const std::string& folder) {
    std::string tree = folder + "/tree";
    // A fixed-seed linear congruential generator makes the same 10000 bytes on every run, yet they
    // look random enough that deflate cannot shrink them; taking bits 16 and up skips the low
    // bits, which repeat with short periods.
    std::vector<uint8_t> noise(10000);
    uint32_t state = 12345;
    for (uint8_t& byte : noise) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    // a/x.txt gets 500 'x' characters, because printf repeats its format once per argument from
    // seq and %.0s prints none of the argument; that text deflates well. As whole paths "a-b.txt"
    // sorts before "a/" since '-' is below '/', yet folder-by-folder order must put it after
    // everything under a/.
    RunResult made = Shell("mkdir -p '" + tree + "/a' '" + tree + "/empty' && cd '" + tree + "' && "
                           "printf 'x%.0s' $(seq 1 500) > a/x.txt && printf 'b' > b.txt && printf 'ab' > a-b.txt && "
                           "printf 'old' > old.txt && touch -d '2001-02-03 04:05:06' a/x.txt && "
                           "touch -d '1975-06-01 12:00:00' old.txt");
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_EQ(made.exitCode, 0) << made.err;
    WriteBytes(tree + "/noise.bin", noise);
    return tree;
}

std::vector<WalkedEntry> Build(const std::string& source, const std::string& package) {
    RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, source});
    EXPECT_EQ(built.exitCode, 0) << built.err;
    return WalkPackage(ReadPackage(package));
}

// Returns null and records a failure when the name is absent, so callers wrap their checks in an
// if: a missing entry fails once and is never dereferenced.
const WalkedEntry* Find(const std::vector<WalkedEntry>& entries, const std::string& name) {
    for (const WalkedEntry& e : entries) {
        if (e.name == name) return &e;
    }
    ADD_FAILURE() << name << " is missing";
    return nullptr;
}

TEST(FolderSource, EntriesAreSortedFolderByFolderWithFolderEntries) {
    std::string folder = TestFolder();
    std::vector<WalkedEntry> entries = Build(MakeTree(folder), folder + "/package.exe");
    std::vector<std::string> names;
    for (const WalkedEntry& e : entries) names.push_back(e.name);
    // Each folder gets its own entry ending in '/' before its contents, and the empty folder is
    // kept as an entry of its own.
    EXPECT_EQ(names, (std::vector<std::string>{"a/", "a/x.txt", "a-b.txt", "b.txt", "empty/", "noise.bin", "old.txt"}));
}

TEST(FolderSource, TimesAreDosLocalTimesClampedTo1980) {
    std::string folder = TestFolder();
    std::vector<WalkedEntry> entries = Build(MakeTree(folder), folder + "/package.exe");
    if (const WalkedEntry* x = Find(entries, "a/x.txt")) {
        // A DOS date packs the year minus 1980 into bits 9 and up, the month into bits 5-8 and the
        // day into bits 0-4. A DOS time packs the hour into bits 11 and up, the minute into bits
        // 5-10 and the seconds halved into bits 0-4. The touch time must come back unchanged as
        // local time.
        EXPECT_EQ(x->dosDate, (2001 - 1980) << 9 | 2 << 5 | 3);
        EXPECT_EQ(x->dosTime, 4 << 11 | 5 << 5 | 6 / 2);
    }
    if (const WalkedEntry* old = Find(entries, "old.txt")) {
        // old.txt is older than any DOS date can hold, so the stored value is the floor: year
        // offset 0, month 1, day 1, and time 0 for midnight.
        EXPECT_EQ(old->dosDate, 0 << 9 | 1 << 5 | 1);
        EXPECT_EQ(old->dosTime, 0);
    }
}

TEST(FolderSource, DeflatesWhereThatHelpsAndStoresElsewhere) {
    std::string folder = TestFolder();
    std::vector<WalkedEntry> entries = Build(MakeTree(folder), folder + "/package.exe");
    if (const WalkedEntry* text = Find(entries, "a/x.txt")) {
        // Method 8 is deflate and 0 is stored; the repeated text shrinks, so deflate is kept.
        EXPECT_EQ(text->method, 8);
        EXPECT_LT(text->compressedSize, text->uncompressedSize);
    }
    if (const WalkedEntry* noise = Find(entries, "noise.bin")) {
        // The noise would not shrink, so it is stored and its compressed size equals the 10000
        // bytes written.
        EXPECT_EQ(noise->method, 0);
        EXPECT_EQ(noise->compressedSize, 10000u);
    }
}

TEST(FolderSource, SameFolderGivesTheSameBytes) {
    std::string folder = TestFolder();
    std::string tree = MakeTree(folder);
    // Two builds of one tree into different package names must give identical bytes, so no build
    // time or random value may enter the package.
    Build(tree, folder + "/first.exe");
    Build(tree, folder + "/second.exe");
    EXPECT_EQ(ReadBytes(folder + "/first.exe"), ReadBytes(folder + "/second.exe"));
}

TEST(FolderSource, PackageWrittenIntoItsSourceFolderLeavesItselfOut) {
    std::string folder = TestFolder();
    std::string tree = MakeTree(folder);
    // The first build writes package.exe inside the tree, so the second one finds it in its
    // source; both must still hold only the seven entries MakeTree makes.
    std::vector<WalkedEntry> first = Build(tree, tree + "/package.exe");
    std::vector<WalkedEntry> again = Build(tree, tree + "/package.exe");
    EXPECT_EQ(first.size(), 7u);
    EXPECT_EQ(again.size(), 7u);
    for (const WalkedEntry& e : again) EXPECT_EQ(e.name.find("package.exe"), std::string::npos) << e.name;
}

}  // namespace

namespace {

// Symbolic links: one into the folder is stored as what it points to; one
// out of it, or to nothing, is refused with its name and target, and
// --follow-links takes the outside one.
TEST(FolderSource, SymbolicLinks) {
    std::string folder = TestFolder();
    std::string tree = folder + "/tree";
    std::string outside = folder + "/outside.txt";
    // alias.txt points by a relative path at a file inside the tree, and "again" points at the sub
    // folder itself.
    ASSERT_EQ(Shell("mkdir -p '" + tree + "/sub' && printf inner > '" + tree + "/sub/file.txt' && printf out > '" + outside +
                    "' && ln -s sub/file.txt '" + tree + "/alias.txt' && ln -s sub '" + tree + "/again'")
                  .exitCode,
              0);
    std::vector<WalkedEntry> entries = Build(tree, folder + "/inside.exe");
    std::vector<std::string> names;
    for (const WalkedEntry& e : entries) names.push_back(e.name);
    // Both inner links are followed: "again/" appears as a real folder holding its own copy of
    // file.txt.
    EXPECT_EQ(names, (std::vector<std::string>{"again/", "again/file.txt", "alias.txt", "sub/", "sub/file.txt"}));
    if (const WalkedEntry* alias = Find(entries, "alias.txt")) {
        // 5 is the length of "inner", the target's content, so the link is stored as the file it
        // points to.
        EXPECT_EQ(alias->uncompressedSize, 5u);
    }

    struct LinkCase {
        const char* label;
        std::string target;
        std::vector<std::string> extra;  // options
        int exitCode;
        std::string reason;
    };
    const std::vector<LinkCase> cases = {
        {"outside", outside, {}, 1,
         tree + "/link is a symbolic link to " + outside +
             ": links outside the source folder are not followed: use --follow-links to include " + outside},
        {"outside, followed", outside, {"--follow-links"}, 0, ""},
        {"dangling", folder + "/nothing", {"--follow-links"}, 1,
         tree + "/link is a symbolic link to " + folder + "/nothing, which does not exist"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.label);
        // -f replaces the previous case's link, and -n keeps ln from descending into it when it
        // points at a folder.
        ASSERT_EQ(Shell("ln -sfn '" + c.target + "' '" + tree + "/link'").exitCode, 0);
        std::string package = folder + "/package.exe";
        std::vector<std::string> args{"build", "--stub", VELLOX_STUB64, "-o", package};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(tree);
        RunResult built = Sfx(args);
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err;
        // On success the reason is empty, and find of an empty string returns 0, so this check
        // always holds there.
        EXPECT_NE(built.err.find(c.reason), std::string::npos) << built.err;
        // A refused build must leave no package behind; the rm below clears a successful one so
        // the next case starts without it.
        EXPECT_EQ(Exists(package), c.exitCode == 0);
        Shell("rm -f '" + package + "'");
    }
}

}  // namespace
