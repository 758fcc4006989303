// The default stub: found relative to the builder's own file, whether it was
// installed and the prefix moved, runs in the build tree, or lies beside its
// stubs; nothing but --stub elsewhere. The release's .deb and tarball, the
// manual page and the completion, made from the help texts.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/tools.h"

namespace {

// Builds the sample with no --stub and checks the package; the check names
// the stub's kind.
void BuildWithDefaultStub(const std::string& builder, const std::string& folder) {
    std::string package = folder + "/package.exe";
    RunResult built = RunProgram({builder, "build", "-q", "-o", package, VELLOX_SAMPLE});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    RunResult checked = Sfx({"check", package});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    // The padded "image" line of the check output shows a 32-bit i386 image, so the default stub
    // picked was stub32.exe.
    EXPECT_NE(checked.out.find("image               PE32 (i386)"), std::string::npos) << checked.out;
}

TEST(Install, MovedPrefixStillFindsStub32) {
    std::string folder = TestFolder();
    // The prefix is moved after installing, so the builder must find its stub relative to where
    // its own file lies, not through the prefix it was installed with.
    RunResult installed = RunProgram({"cmake", "--install", VELLOX_BUILD_DIR, "--prefix", folder + "/prefix"});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    ASSERT_EQ(RunProgram({"mv", folder + "/prefix", folder + "/moved"}).exitCode, 0);
    for (const char* file : {"bin/vellox-sfx", "share/vellox/stub32.exe", "share/vellox/stub64.exe"}) {
        EXPECT_TRUE(Exists(folder + "/moved/" + file)) << file;
    }
    EXPECT_EQ(ReadBytes(folder + "/moved/share/vellox/stub32.exe"), ReadBytes(VELLOX_STUB32));
    BuildWithDefaultStub(folder + "/moved/bin/vellox-sfx", folder);
}

// Run straight from the build tree, where no share/vellox folder exists beside the builder.
TEST(Install, BuildTreeBuilderFindsStub32) { BuildWithDefaultStub(VELLOX_SFX, TestFolder()); }

TEST(Install, StubBesideTheBuilderComesFirst) {
    std::string folder = TestFolder();
    // Only the builder and stub32.exe are copied into dist, so the stub must be found in the
    // builder's own folder.
    RunResult copied = Shell("mkdir -p '" + folder + "/dist' && cp '" VELLOX_SFX "' '" VELLOX_STUB32 "' '" + folder + "/dist/'");
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    BuildWithDefaultStub(folder + "/dist/vellox-sfx", folder);
}

TEST(Install, BuilderWithoutStubAsksForOne) {
    std::string folder = TestFolder();
    ASSERT_EQ(RunProgram({"cp", VELLOX_SFX, folder + "/vellox-sfx"}).exitCode, 0);
    RunResult built = RunProgram({folder + "/vellox-sfx", "build", "-o", folder + "/package.exe", VELLOX_SAMPLE});
    EXPECT_EQ(built.exitCode, 1);
    // The message lists both places searched, beside the builder and in ../share/vellox below its
    // folder, and asks for --stub; the exit is 1 and no package is written.
    EXPECT_NE(built.err.find("no stub32.exe in " + folder + "/stub32.exe or " + folder + "/../share/vellox/stub32.exe; give --stub FILE"),
              std::string::npos)
        << built.err;
    EXPECT_FALSE(Exists(folder + "/package.exe"));
}

// packaging/make-release over this build tree with one epoch: the Debian
// package, the tarball and SHA256SUMS, named by the version and the machine.
struct Release {
    std::string deb, tarball, tree, sums;
};

Release MakeRelease(const std::string& out) {
    // SOURCE_DATE_EPOCH fixes the time stamps written into the archives, so two runs can be
    // compared byte for byte.
    RunResult made = Shell("SOURCE_DATE_EPOCH=1700000000 '" VELLOX_SOURCE_DIR "/packaging/make-release' '" VELLOX_BUILD_DIR "' '" + out + "'");
    EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
    std::string arch = RunProgram({"dpkg", "--print-architecture"}).out;
    std::string machine = RunProgram({"uname", "-m"}).out;
    Release release;
    // The .deb is named with dpkg's architecture and the tarball with uname's machine; substr
    // drops the trailing newline of each command's output.
    release.deb = out + "/vellox-sfx_" VELLOX_VERSION "_" + arch.substr(0, arch.find('\n')) + ".deb";
    release.tree = "vellox-sfx-" VELLOX_VERSION "-linux-" + machine.substr(0, machine.find('\n'));
    release.tarball = out + "/" + release.tree + ".tar.gz";
    release.sums = out + "/SHA256SUMS";
    // The output folder must hold exactly these three files; the .deb's name is its path with the
    // folder and '/' cut off.
    EXPECT_EQ(ListFolder(out), (std::vector<std::string>{"SHA256SUMS", release.tree + ".tar.gz", release.deb.substr(out.size() + 1)}));
    return release;
}

TEST(Release, InstalledDebAndMovedTarballBuildWithTheDefaultStub) {
    std::string folder = TestFolder();
    Release release = MakeRelease(folder + "/dist");

    std::string root = folder + "/root";
    // dpkg-deb -x unpacks the package's files into root without installing them.
    ASSERT_EQ(RunProgram({"dpkg-deb", "-x", release.deb, root}).exitCode, 0);
    for (const char* file : {"bin/vellox-sfx", "share/vellox/stub32.exe", "share/vellox/stub64.exe", "share/man/man1/vellox-sfx.1.gz",
                             "share/bash-completion/completions/vellox-sfx", "share/doc/vellox-sfx/copyright",
                             "share/doc/vellox-sfx/changelog.gz", "share/doc/vellox-sfx/README.md"}) {
        EXPECT_TRUE(Exists(root + "/usr/" + file)) << file;
    }
    ASSERT_EQ(RunProgram({"mkdir", folder + "/from-deb"}).exitCode, 0);
    BuildWithDefaultStub(root + "/usr/bin/vellox-sfx", folder + "/from-deb");
    RunResult fields = RunProgram({"dpkg-deb", "--field", release.deb, "Depends", "Recommends"});
    EXPECT_NE(fields.out.find("libzip"), std::string::npos) << fields.out;
    EXPECT_NE(fields.out.find("Recommends: osslsigncode"), std::string::npos) << fields.out;

    // The tarball holds the same files under a prefix that can be moved.
    ASSERT_EQ(RunProgram({"mkdir", folder + "/unpacked", folder + "/from-tarball"}).exitCode, 0);
    ASSERT_EQ(RunProgram({"tar", "-xzf", release.tarball, "-C", folder + "/unpacked"}).exitCode, 0);
    ASSERT_EQ(RunProgram({"mv", folder + "/unpacked/" + release.tree, folder + "/moved"}).exitCode, 0);
    // After moving, the tarball's tree must list the same files as the .deb's /usr.
    EXPECT_EQ(ListFilesBelow(folder + "/moved"), ListFilesBelow(root + "/usr"));
    BuildWithDefaultStub(folder + "/moved/bin/vellox-sfx", folder + "/from-tarball");

    // SHA256SUMS names the files relative to dist, so sha256sum runs in that folder.
    RunResult sums = RunProgram({"sha256sum", "-c", "SHA256SUMS"}, folder + "/dist");
    EXPECT_EQ(sums.exitCode, 0) << sums.out << sums.err;
}

// Same epoch, same bytes; whoever ran it, the files belong to root; and
// lintian finds no error in the package.
TEST(Release, ReproducibleOwnedByRootAndLintianClean) {
    std::string folder = TestFolder();
    Release first = MakeRelease(folder + "/first");
    Release second = MakeRelease(folder + "/second");
    EXPECT_EQ(ReadBytes(first.deb), ReadBytes(second.deb));
    EXPECT_EQ(ReadBytes(first.tarball), ReadBytes(second.tarball));
    EXPECT_EQ(ReadBytes(first.sums), ReadBytes(second.sums));

    RunResult owners = Shell("dpkg-deb -c '" + first.deb + "' | awk '{print $2}' | sort -u; tar -tvzf '" + first.tarball +
                             "' | awk '{print $2}' | sort -u");
    // Each listing is deduplicated on its own, so the output holds one line from the .deb and then
    // one from the tarball: names in the first and numeric ids in the second, both root.
    EXPECT_EQ(owners.out, "root/root\n0/0\n") << owners.err;

    // --fail-on error makes lintian exit non-zero only for errors; the search for "E: " checks the
    // same thing in its output.
    RunResult lintian = RunProgram({"lintian", "--fail-on", "error", first.deb});
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out << lintian.err;
    EXPECT_EQ(lintian.out.find("E: "), std::string::npos) << lintian.out;
}

// The options a help text lists, by their names: every word starting with a
// dash in an entry's term ("-o, --output FILE"; "--sign-key URI --sign-cert FILE").
std::vector<std::string> HelpOptions(const std::vector<std::string>& args) {
    RunResult help = Sfx(args);
    std::vector<std::string> names;
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
        // Only lines that start with two spaces and a dash open an option entry.
        if (line.compare(0, 3, "  -") != 0) continue;
        // The term runs from column 2 up to the first double space, or to the line's end when
        // there is none. From "  -o, --output FILE  text" the words "-o," and "--output" are kept,
        // and the comma is cut off.
        std::istringstream term(line.substr(2, line.find("  ", 2) - 2));
        for (std::string word; term >> word;) {
            if (word[0] == '-') names.push_back(word.substr(0, word.find(',')));
        }
    }
    return names;
}

TEST(ManualPage, RendersAndNamesEveryOptionOfTheHelp) {
    // man -l renders the page file from the build tree. --warnings sends formatting problems to
    // stderr, which must stay empty. LC_ALL and MANWIDTH fix the language and line width.
    RunResult page = Shell("LC_ALL=C MANWIDTH=80 man --warnings -l '" VELLOX_BUILD_DIR "/packaging/vellox-sfx.1'");
    ASSERT_EQ(page.exitCode, 0) << page.err;
    EXPECT_EQ(page.err, "");
    std::set<std::string> words;
    std::istringstream text(page.out);
    for (std::string word; text >> word;) {
        // Words are cut at ',', '=' or ']', and then a leading '[' is dropped, so "[--icon" and
        // "--codepage=N" both count as the bare option name.
        words.insert(word.substr(0, word.find_first_of(",=]")).substr(word[0] == '[' ? 1 : 0));
    }
    for (const char* section : {"SYNOPSIS", "BUILD", "CHECK", "EXIT", "ENVIRONMENT", "SOURCE_DATE_EPOCH", "EXAMPLES"}) {
        EXPECT_TRUE(words.count(section)) << section;
    }
    std::vector<std::string> options = HelpOptions({"build", "--help"});
    std::vector<std::string> checkOptions = HelpOptions({"check", "--help"});
    options.insert(options.end(), checkOptions.begin(), checkOptions.end());
    // More than 20 options shows that the help texts were parsed at all, so the loop below cannot
    // pass on an empty list.
    ASSERT_GT(options.size(), 20u);
    for (const std::string& option : options) EXPECT_TRUE(words.count(option)) << option << " is not on the manual page";
}

// What the completion offers for the words typed so far, in a folder with
// a.ico, b.txt and sub/.
std::set<std::string> Completions(const std::string& folder, const std::string& words) {
    // Sets COMP_WORDS from the typed words and COMP_CWORD to the last one, calls the completion
    // function in the given folder, and prints each reply on its own line.
    RunResult offered = RunProgram({"bash", "-c",
                                    "source '" VELLOX_BUILD_DIR "/packaging/vellox-sfx.bash'; COMP_WORDS=(" + words +
                                        "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _vellox_sfx; printf '%s\\n' \"${COMPREPLY[@]}\""},
                                   folder);
    EXPECT_EQ(offered.err, "") << words;
    std::set<std::string> set;
    std::istringstream lines(offered.out);
    for (std::string line; std::getline(lines, line);) {
        // printf prints one empty line even when COMPREPLY is empty, so empty lines are skipped.
        if (!line.empty()) set.insert(line);
    }
    return set;
}

TEST(Completion, OffersTheOptionsOfTheHelpAndTheirValues) {
    std::string folder = TestFolder();
    WriteBytes(folder + "/a.ico", {0});
    WriteBytes(folder + "/b.txt", {0});
    ASSERT_EQ(RunProgram({"mkdir", folder + "/sub"}).exitCode, 0);
    for (const char* command : {"build", "check"}) {
        std::vector<std::string> options = HelpOptions({command, "--help"});
        // A lone "-" must offer exactly the options that the help text lists, no more and no
        // fewer.
        EXPECT_EQ(Completions(folder, std::string("vellox-sfx ") + command + " -"), std::set<std::string>(options.begin(), options.end()))
            << command;
    }
    using Set = std::set<std::string>;
    // What each position offers. --icon offers .ico files and folders, and --span-dir only
    // folders. -q takes no value, so files follow it. The "=" after --codepage is a word of its
    // own, and "93" narrows to 932 and 936. After "--", nothing is offered as an option.
    const struct {
        const char* words;
        Set offered;
    } cases[] = {
        {"vellox-sfx ''", {"build", "check", "--help", "--version"}},
        {"vellox-sfx build --stub ''", {"a.ico", "b.txt", "sub"}},
        {"vellox-sfx build -o b", {"b.txt"}},
        {"vellox-sfx build --icon ''", {"a.ico", "sub"}},
        {"vellox-sfx build --span-dir ''", {"sub"}},
        {"vellox-sfx check --span-dir ''", {"sub"}},
        {"vellox-sfx build --sign-with a.ico ''", {"a.ico", "b.txt", "sub"}},
        {"vellox-sfx build --folder ''", {}},
        {"vellox-sfx build --folder x --codepage = 93", {"932", "936"}},
        {"vellox-sfx build -q ''", {"a.ico", "b.txt", "sub"}},
        {"vellox-sfx build -- -", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Completions(folder, c.words), c.offered) << c.words;

    // The code pages offered are the ones the builder takes.
    Set pages = Completions(folder, "vellox-sfx build --codepage ''");
    EXPECT_TRUE(pages.count("1252") && pages.count("932")) << pages.size();
    for (const std::string& page : pages) {
        // The run has no source or output, so only the absence of the code page refusal is
        // checked.
        RunResult taken = Sfx({"build", "--codepage", page});
        EXPECT_EQ(taken.err.find("is not an ANSI code page"), std::string::npos) << taken.err;
    }
}

}  // namespace
