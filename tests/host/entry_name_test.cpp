// The builder and the check judge entry names as the extractor does, under
// the code page the package is for: refusals name each entry and the reason,
// normalised names build, look-alike names get a warning; and the texts are
// converted into that code page.
#include <gtest/gtest.h>

#include "support/package_view.h"
#include "support/tools.h"
#include "support/zip_fixture.h"

namespace {

// A folder holding ok.txt and the named files ("/" separates; bytes as given).
std::string MakeFolder(const std::string& folder, const std::vector<std::string>& names) {
    // Names may hold slashes; their parent folders are made first, then each file is written with
    // a single byte.
    std::string tree = folder + "/tree";
    RunProgram({"mkdir", "-p", tree});
    // ok.txt is written in every tree, so MakeFolder(folder, {}) still gives a one-file source.
    WriteBytes(tree + "/ok.txt", {'o', 'k'});
    for (const std::string& name : names) {
        size_t slash = name.rfind('/');
        // mkdir -p creates each level: "sub/deeper/c.txt" makes sub and sub/deeper.
        if (slash != std::string::npos) RunProgram({"mkdir", "-p", tree + "/" + name.substr(0, slash)});
        WriteBytes(tree + "/" + name, {'x'});
    }
    return tree;
}

// Always the 64-bit stub; the options go between the output path and the source.
RunResult BuildFrom(const std::string& source, const std::string& package, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{"build", "--stub", VELLOX_STUB64, "-o", package};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(source);
    return Sfx(args);
}

struct NameCase {
    std::string name;
    // Given as --codepage to both build and check, so the same bytes are judged under it.
    const char* codePage;
    std::string message;  // the builder's line for it; "" when it builds
};

TEST(EntryNames, FolderSourceRefusalsNameEachEntryAndItsReason) {
    // The same bytes get different verdicts per code page. Messages show control bytes and
    // undecodable bytes escaped as \x.., and a refused folder is named with its trailing slash.
    const std::vector<NameCase> cases = {
        {"src/aux.c", "1252", "entry 'src/aux.c': AUX is a reserved device name on Windows; rename it"},
        {"a:b.txt", "1252", "entry 'a:b.txt': ':' cannot appear in a Windows file name"},
        {"con.txt", "1252", "entry 'con.txt': CON is a reserved device name on Windows; rename it"},
        {"nul", "1252", "entry 'nul': NUL is a reserved device name on Windows; rename it"},
        {"Com1 .log", "1252", "entry 'Com1 .log': COM1 is a reserved device name on Windows; rename it"},
        {"lpt\xb9.txt", "1252", "entry 'lpt\u00b9.txt': LPT\u00b9 is a reserved device name on Windows; rename it"},
        {"CON/x.txt", "1252", "entry 'CON/': CON is a reserved device name on Windows; rename it"},
        {"conin$", "1252", "entry 'conin$': CONIN$ is a reserved device name on Windows; rename it"},
        {"notes.", "1252", "entry 'notes.': 'notes.' ends in a dot, which Windows drops; rename it"},
        {"name. ", "1252", "entry 'name. ': 'name. ' ends in a blank, which Windows drops; rename it"},
        {"a?b.txt", "1252", "entry 'a?b.txt': '?' cannot appear in a Windows file name"},
        {"a|b.txt", "1252", "entry 'a|b.txt': '|' cannot appear in a Windows file name"},
        {"tab\there", "1252", "entry 'tab\\x09here': the control character 0x09 cannot appear in a Windows file name"},
        {"CON\x81", "932",
         "entry 'CON\\x81': byte 0x81 begins a double-byte character in code page 932, but no second byte follows; "
         "Windows would drop it (is the name in another code page?)"},
        {"a\x81/b", "932", "byte 0x81 begins a double-byte character in code page 932, but no second byte follows"},
        {"\x95\x5c.txt", "932", ""},   // a kanji whose second byte is a backslash
        {"lpt\xb9.txt", "932", ""},    // a katakana in 932, no superscript
        {"COM10.txt", "1252", ""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name + " under " + c.codePage);
        std::string folder = TestFolder();
        std::string package = folder + "/package.exe";
        RunResult built = BuildFrom(MakeFolder(folder, {c.name}), package, {"--codepage", c.codePage});
        // A name that builds must also pass check under the same code page.
        if (c.message.empty()) {
            EXPECT_EQ(built.exitCode, 0) << built.err;
            EXPECT_EQ(Sfx({"check", "--codepage", c.codePage, package}).exitCode, 0);
        } else {
            EXPECT_EQ(built.exitCode, 1);
            EXPECT_NE(built.err.find(c.message), std::string::npos) << built.err;
            // A refused build leaves neither the package nor any other file: the folder holds only
            // the tree.
            EXPECT_FALSE(Exists(package));
            EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"tree"});
        }
    }
}

// All refusals come in one report, with their count and the code page; good.txt is not listed.
TEST(EntryNames, EveryRefusedEntryIsListedAtOnce) {
    std::string folder = TestFolder();
    RunResult built = BuildFrom(MakeFolder(folder, {"aux.c", "b?.txt", "good.txt"}), folder + "/package.exe");
    EXPECT_EQ(built.exitCode, 1);
    EXPECT_NE(built.err.find("2 entries cannot be extracted on Windows (code page 1252):\n"
                             "  entry 'aux.c': AUX is a reserved device name on Windows; rename it\n"
                             "  entry 'b?.txt': '?' cannot appear in a Windows file name\n"),
              std::string::npos)
        << built.err;
}

TEST(EntryNames, ZipSourceRefusalsAndNormalisedNames) {
    std::string folder = TestFolder();
    std::string refused = folder + "/refused.zip";
    // The names are written into a ZIP, where ".." and a double leading slash can stand as they
    // are.
    WriteBytes(refused, MakeZip({Entry("docs/../../evil.txt", "x"), Entry("//server/share/x", "y")}).bytes);
    RunResult built = BuildFrom(refused, folder + "/refused.exe");
    EXPECT_EQ(built.exitCode, 1);
    EXPECT_NE(built.err.find("entry 'docs/../../evil.txt': '..' would lead out of the unzip-to folder"), std::string::npos)
        << built.err;
    EXPECT_NE(built.err.find("entry '//server/share/x': a name that begins with two slashes is a network or device path"),
              std::string::npos)
        << built.err;

    // bsdtar's "./" names and a leading or doubled slash: stored as they are, extracted normalised.
    std::string normal = folder + "/normal.zip";
    // A "./" folder entry, a "./" prefix, a leading slash and a doubled slash must all build and
    // pass check.
    WriteBytes(normal, MakeZip({Entry("./", ""), Entry("./a.txt", "a"), Entry("/top.txt", "t"), Entry("b//c.txt", "c")}).bytes);
    std::string package = folder + "/normal.exe";
    built = BuildFrom(normal, package);
    EXPECT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(Sfx({"check", package}).exitCode, 0);
}

TEST(EntryNames, BsdtarArchiveOfATreeBuildsAndChecks) {
    std::string folder = TestFolder();
    std::string tree = MakeFolder(folder, {"sub/b.txt", "sub/deeper/c.txt"});
    // bsdtar runs inside the tree; -a picks ZIP from the ".zip" suffix.
    ASSERT_EQ(RunProgram({"bsdtar", "-a", "-cf", folder + "/tree.zip", "."}, tree).exitCode, 0);
    std::string package = folder + "/tree.exe";
    RunResult built = BuildFrom(folder + "/tree.zip", package);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    RunResult checked = Sfx({"check", package});
    EXPECT_EQ(checked.exitCode, 0) << checked.out;
    // The report must state that every entry was decoded and its CRC-32 checked.
    EXPECT_NE(checked.out.find("every entry decoded and its CRC-32 verified"), std::string::npos) << checked.out;
}

TEST(EntryNames, WarningsForLookAlikeAndNonUtf8Names) {
    std::string folder = TestFolder();
    std::string package = folder + "/package.exe";
    // Two names that differ only in letter case, plus a UTF-8 name beside one whose bytes are not
    // UTF-8.
    RunResult built = BuildFrom(MakeFolder(folder, {"Read.me", "READ.ME", "caf\xc3\xa9.txt", "caf\xe9.txt"}), package);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_NE(built.err.find("vellox-sfx: warning: entries 'READ.ME' and 'Read.me' differ only in letter case: Windows "
                             "takes them for one file and asks to overwrite it"),
              std::string::npos)
        << built.err;
    // The non-UTF-8 name appears in the warning as its raw bytes.
    EXPECT_NE(built.err.find("vellox-sfx: warning: entry 'caf\xe9.txt': the name is not UTF-8"), std::string::npos)
        << built.err;
    // The UTF-8 name draws no warning at all.
    EXPECT_EQ(built.err.find("caf\xc3\xa9.txt"), std::string::npos) << built.err;
    RunResult checked = Sfx({"check", package});
    EXPECT_EQ(checked.exitCode, 0);
    // check repeats the letter-case warning in its padded report, still with exit code 0.
    EXPECT_NE(checked.out.find("warning             entries 'READ.ME' and 'Read.me' differ only in letter case"),
              std::string::npos)
        << checked.out;
}

TEST(EntryNames, EncryptedEntriesAreVerifiedWithThePassword) {
    std::string folder = TestFolder();
    std::string package = folder + "/package.exe";
    // The tree holds ok.txt and secret.txt, so both entries are encrypted, which is the count of 2
    // below.
    ASSERT_EQ(BuildFrom(MakeFolder(folder, {"secret.txt"}), package, {"--password", "pw"}).exitCode, 0);
    // Without a password, check accepts the package but reports the encrypted entries as
    // unverified.
    RunResult without = Sfx({"check", package});
    EXPECT_EQ(without.exitCode, 0);
    EXPECT_NE(without.out.find("2 encrypted entries not verified: give --password"), std::string::npos) << without.out;
    EXPECT_EQ(Sfx({"check", "--password", "pw", package}).exitCode, 0);
    // A wrong password turns the same package into a refusal with exit code 1.
    RunResult wrong = Sfx({"check", "--password", "nope", package});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_NE(wrong.err.find("the password does not fit it"), std::string::npos) << wrong.err;
}

// The texts are converted from UTF-8 into the code page; what it cannot hold
// is refused with the option and the character named.
TEST(CodePage, TextsAreConvertedOrRefused) {
    struct TextCase {
        std::vector<std::string> options;
        int exitCode;
        // For exit code 0, the expected bytes of strings[2], the message slot; otherwise a
        // substring of the refusal on standard error.
        std::string stored;  // the --message text in the command block, or the refusal
    };
    // Without --codepage, 1252 applies, as the first row and the title and folder refusals show.
    // Bad option values give exit code 2, not 1.
    const std::vector<TextCase> cases = {
        {{"--message", "Caf\u00e9 \u00dcber"}, 0, "Caf\xe9 \xdc" "ber"},
        {{"--codepage", "1252", "--message", "Caf\u00e9 \u00dcber"}, 0, "Caf\xe9 \xdc" "ber"},
        {{"--codepage", "932", "--message", "\u65e5\u672c\u8a9e"}, 0, "\x93\xfa\x96\x7b\x8c\xea"},
        {{"--codepage", "1251", "--message", "\u041f\u0440\u0438"}, 0, "\xcf\xf0\xe8"},
        {{"--codepage", "932", "--message", "Caf\u00e9"}, 2,
         "--message: the character '\u00e9' (U+00E9) is not in code page 932"},
        {{"--title", "\u65e5\u672c"}, 2, "--title: the character '\u65e5' (U+65E5) is not in code page 1252"},
        {{"--folder", "C:\\\u20ac\u2603"}, 2, "--folder: the character '\u2603' (U+2603) is not in code page 1252"},
        {{"--info", "\xff"}, 2, "--info is not UTF-8 text"},
        {{"--codepage", "65001"}, 2, "--codepage 65001 is not an ANSI code page of Windows"},
        {{"--codepage", "x"}, 2, "--codepage takes a number"},
    };
    for (const TextCase& c : cases) {
        // options[1], the value after the first option, labels the case.
        SCOPED_TRACE(c.options[1]);
        std::string folder = TestFolder();
        std::string package = folder + "/package.exe";
        RunResult built = BuildFrom(MakeFolder(folder, {}), package, c.options);
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err;
        if (c.exitCode == 0) {
            EXPECT_EQ(ReadPackage(package).strings.at(2), c.stored);
            // Each successful row gives --codepage first or not at all, so the page shown is
            // options[1] or 1252.
            std::string page = c.options[0] == "--codepage" ? c.options[1] : "1252";
            // The build output reports the code page in a padded line, with a space after the
            // number.
            EXPECT_NE(built.out.find("code page           " + page + " "), std::string::npos) << built.out;
        } else {
            EXPECT_NE(built.err.find(c.stored), std::string::npos) << built.err;
        }
    }
}

}  // namespace
