// Target paths, folders, the overwrite prompt, the refusal of unsafe names
// and the default unzip-to folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "extract/default_folder.h"
#include "format/entry_name.h"
#include "extract/path_ops.h"
#include "extract/state.h"
#include "extract/target_path.h"
#include "extract/unsafe_name.h"
#include "harness/abort_guard.h"
#include "startup/state.h"
#include "tests/common/engine_fixture.h"
#include "ui/state.h"

namespace engine_test {
namespace {

std::string OverwriteQuestion(const std::string& path) {
    return "File " + path + " already exists.  Overwrite file?";
}

std::string UnsafeText(const std::string& name) {
    return "Unsafe file name in Zip: " + name + ".  Unzip operation cancelled.";
}

// The texts need the resource store; a package with no entries provides it.
class EnginePaths : public EngineTest {
protected:
    // OpenPackage returns 0 on success.
    void OpenEmptyPackage() {
        WriteArchive(Archive({}));
        ASSERT_EQ(OpenPackage(archivePath_), 0);
    }
};

// BaseName returns the part after the last separator of either kind. A separator at the very start
// does not count, so "\\file" and "/" come back whole, while "dir\\" and "C:\\" give an empty
// name.
TEST(EnginePathOps, BaseName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"dir\\sub/file.txt", "file.txt"}, {"file.txt", "file.txt"}, {"\\file", "\\file"},
        {"dir\\", ""},  {"", ""},  {"/", "/"}, {"a/b", "b"}, {"C:\\", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(std::string(BaseName(path.c_str())), expected) << path;
    }
}

TEST(EnginePathOps, StripAndAppendBackslash) {
    // A backslash is removed only when it is trailing, the path has three or more characters, and
    // the character before it is neither ':' nor another backslash. So "ab\\" loses it, while
    // "a\\", "C:\\" and "x\\\\" keep it; a trailing forward slash stays.
    const std::vector<std::pair<std::string, std::string>> strip = {
        {"C:\\TEMP\\", "C:\\TEMP"}, {"C:\\", "C:\\"}, {"\\\\", "\\\\"}, {"a\\", "a\\"},
        {"ab\\", "ab"}, {"C:\\TEMP", "C:\\TEMP"}, {"C:\\TEMP/", "C:\\TEMP/"}, {"x\\\\", "x\\\\"},
    };
    for (const auto& [path, expected] : strip) {
        char buffer[PATH_BUFFER_SIZE];
        lstrcpyA(buffer, path.c_str());
        StripTrailingBackslash(buffer);
        EXPECT_EQ(std::string(buffer), expected) << path;
    }
    // A backslash is added unless the path already ends in a separator of either kind; an empty
    // path becomes "\\".
    const std::vector<std::pair<std::string, std::string>> append = {
        {"", "\\"}, {"C:\\out", "C:\\out\\"}, {"C:\\out\\", "C:\\out\\"}, {"C:\\out/", "C:\\out/"},
    };
    for (const auto& [path, expected] : append) {
        char buffer[PATH_BUFFER_SIZE];
        lstrcpyA(buffer, path.c_str());
        AppendBackslash(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), expected) << path;
    }
    // Four bytes hold "abc" and its null, so no fourth character fits and the path is left as it
    // is.
    char full[4] = "abc";  // no room for one more character
    AppendBackslash(full, sizeof full);
    EXPECT_EQ(std::string(full), "abc");
}

TEST(EnginePathOps, RootSkippedBeforeFoldersAreTested) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\\\server\\share\\dest\\a\\b.txt", "dest\\a\\b.txt"},
        {"\\\\server\\share", ""},
        {"\\\\server", ""},
        {"\\\\server/share/dest", "dest"},
        {"//server/share/dest", "/server/share/dest"},  // forward slashes make no UNC path
        {"C:\\out\\a.txt", "C:\\out\\a.txt"},
        {"\\top.txt", "top.txt"},
        {"/top/", "top/"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(std::string(SkipPathRoot(path.c_str())), expected) << path;
    }
}

TEST_F(EnginePaths, JoinTargetPath) {
    OpenEmptyPackage();
    struct JoinCase {
        std::string folder;
        std::string name;
        std::string expected;  // empty: string 28 naming the stored name
    };
    // 3 + 246 + 1 = 250 characters. A 10-character name brings the total to 260, which fits; 11
    // gives 261, which fails.
    const std::string folder250 = "C:\\" + std::string(246, 'f') + "\\";
    // Separators are not doubled: a folder ending in either separator and a name starting with one
    // join with a single backslash. An empty folder keeps the name's leading separator, as a
    // backslash.
    const std::vector<JoinCase> cases = {
        {"C:\\out", "docs/readme.txt", "C:\\out\\docs\\readme.txt"},
        {"C:\\out\\", "docs/readme.txt", "C:\\out\\docs\\readme.txt"},
        {"C:\\out/", "a.txt", "C:\\out\\a.txt"},
        {"C:\\out", "/top.txt", "C:\\out\\top.txt"},
        {"C:\\out", "\\top.txt", "C:\\out\\top.txt"},
        {"", "/top.txt", "\\top.txt"},
        {"", "a/b/c.txt", "a\\b\\c.txt"},
        {"rel", "a.txt", "rel\\a.txt"},
        {folder250, std::string(10, 'n'), folder250 + std::string(10, 'n')},  // 260 characters
        {folder250, std::string(11, 'n'), ""},
        {std::string(260, 'g'), std::string(200, 'n'), ""},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.folder + " + " + c.name);
        // The error text and an unchanged entryPath are both checked against this name.
        lstrcpyA(unzipFolder, c.folder.c_str());
        lstrcpyA(extractState.entryPath, c.name.c_str());
        lstrcpyA(extractState.outputName, c.name.c_str());
        // An OK answer is queued only for the cases that must raise the error box.
        driver::BoxAnswerer answerer(c.expected.empty() ? std::vector<int>{IDOK} : std::vector<int>{});
        int code = RunUnderAbortPoint([] { JoinTargetPath(); });
        std::vector<driver::MessageBoxWindow> boxes = answerer.Finish();
        if (c.expected.empty()) {
            EXPECT_EQ(code, 2);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Can't create output file: " + c.name);
            // On failure, entryPath still holds the stored name.
            EXPECT_EQ(std::string(extractState.entryPath), c.name);
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(std::string(extractState.entryPath), c.expected);
        }
    }
}

// Whole runs: which folders and files each folder and entry name lead to.
TEST_F(EnginePaths, FoldersAreCreatedUnderTheUnzipToFolder) {
    struct TreeCase {
        const char* label;
        std::string folder;  // relative to the test's folder
        std::vector<std::string> names;
        std::vector<std::string> tree;  // under the test's folder, the archive aside
    };
    // In "a//b.txt", the empty part between the slashes makes no folder, so only a and b.txt
    // appear.
    const std::vector<TreeCase> cases = {
        {"nested file entry", "out", {"docs/readme.txt"}, {"out\\", "out\\docs\\", "out\\docs\\readme.txt"}},
        {"folder with a trailing backslash", "out\\", {"docs/readme.txt"},
         {"out\\", "out\\docs\\", "out\\docs\\readme.txt"}},
        {"one leading separator is dropped", "out", {"/top.txt", "\\sub\\in.txt"},
         {"out\\", "out\\sub\\", "out\\sub\\in.txt", "out\\top.txt"}},
        {"folder entries, also with a leading separator, create every level", "out\\deep",
         {"sub/dir/", "/lead/", "back\\slash\\"},
         {"out\\", "out\\deep\\", "out\\deep\\back\\", "out\\deep\\back\\slash\\", "out\\deep\\lead\\",
          "out\\deep\\sub\\", "out\\deep\\sub\\dir\\"}},
        {"a doubled separator names no folder", "out", {"a//b.txt", "c\\\\d/"},
         {"out\\", "out\\a\\", "out\\a\\b.txt", "out\\c\\", "out\\c\\d\\"}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous case's folders are removed, so each tree is compared on its own.
        RemoveTree(Path("out"));
        std::vector<ZipEntry> entries;
        for (const std::string& name : c.names) entries.push_back(Entry(name, "data"));
        out_ = Path(c.folder);
        RunResult result = Extract(Archive(entries));
        EXPECT_EQ(result.code, 0);
        std::vector<std::string> tree = ListTree(folder_);
        // The archive lives in the test folder and is left out of the comparison.
        tree.erase(std::remove(tree.begin(), tree.end(), "archive.zip"), tree.end());
        EXPECT_EQ(tree, c.tree);
    }
}

TEST_F(EnginePaths, FolderPathsThatCannotBeMade) {
    struct FailCase {
        const char* label;
        std::string folder;  // below out, as the unzip-to folder
        std::string name;
        std::string message;
    };
    // Entry names with characters the system refuses are refused as unsafe
    // before this; the unzip-to folder is taken as given.
    const std::vector<FailCase> cases = {
        {"a file where a folder is needed: the file cannot be created", "", "plain/x.txt",
         "Can't create output file: " + OutPath("plain\\x.txt")},
        {"a folder name the system refuses", "bad*name", "x.txt",
         "Could not create \"" + OutPath("bad*name") + "\" - unzip operation cancelled."},
    };
    const std::string base = out_;
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTree(base);
        CreateDirectoryA(base.c_str(), nullptr);
        // A file named plain stands where the first case needs a folder.
        WriteBytes(OutPath("plain"), "a file");
        // In the first case the folder is empty, so the extraction goes straight into base.
        out_ = c.folder.empty() ? base : base + "\\" + c.folder;
        RunResult result = Extract(Archive({Entry(c.name, "data")}), {IDOK});
        // Restored before the checks, so ListTree lists base and the next case starts from it.
        out_ = base;
        EXPECT_EQ(result.code, 2);
        ASSERT_EQ(result.boxes.size(), 1u);
        EXPECT_EQ(result.boxes[0].text, c.message);
        // Nothing beyond the blocking file was created in either case.
        EXPECT_EQ(ListTree(out_), std::vector<std::string>{"plain"});
    }
}

TEST_F(EnginePaths, MissingDriveNamesItsLetter) {
    char letter = 0;
    // Letters Q to Y are tried in turn; DRIVE_NO_ROOT_DIR means no drive answers at that root, so
    // the first such letter is used.
    for (char candidate = 'Q'; candidate <= 'Y' && letter == 0; ++candidate) {
        char root[4] = {candidate, ':', '\\', '\0'};
        if (GetDriveTypeA(root) == DRIVE_NO_ROOT_DIR) letter = candidate;
    }
    ASSERT_NE(letter, 0) << "no free drive letter";
    out_ = std::string(1, letter) + ":\\x";
    // A file entry and a folder entry both stop with the same drive message.
    for (const std::string& name : {std::string("a.txt"), std::string("dir/")}) {
        SCOPED_TRACE(name);
        RunResult result = Extract(Archive({Entry(name, "data")}), {IDOK});
        EXPECT_EQ(result.code, 2);
        ASSERT_EQ(result.boxes.size(), 1u);
        EXPECT_EQ(result.boxes[0].text,
                  std::string("Drive ") + letter + " is not a valid drive, unzip operation cancelled.");
    }
}

TEST_F(EnginePaths, UncFolderCreatesOnlyBelowTheShare) {
    // The prefix serves \\server\share from dosdevices\unc\server\share.
    // Testing or creating the server or the share would fail and end the run.
    char prefix[MAX_PATH] = {};
    ASSERT_NE(GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix), 0u);
    // WINEPREFIX holds a Unix path, reached here through drive Z: with its slashes turned to
    // backslashes.
    std::string unc = std::string("Z:") + prefix + "\\dosdevices\\unc";
    for (char& c : unc) if (c == '/') c = '\\';
    // The result goes unchecked, since the folder may already exist.
    CreateDirectoryA(unc.c_str(), nullptr);
    const std::string server = unc + "\\vellox-server";
    const std::string share = server + "\\share";
    // Any server folder from an earlier run is removed first, so the share starts empty.
    RemoveTree(server);
    CreateDirectoryA(server.c_str(), nullptr);
    ASSERT_TRUE(CreateDirectoryA(share.c_str(), nullptr));

    out_ = "\\\\vellox-server\\share\\dest";
    // Only dest and a below the share are created.
    RunResult result = Extract(Archive({Entry("a/b.txt", "unc")}));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(ReadBytes(share + "\\dest\\a\\b.txt"), "unc");
    // Removed again, so the share does not carry over.
    RemoveTree(server);
}

TEST_F(EnginePaths, OverwritePrompt) {
    struct PromptCase {
        const char* label;
        int overwrite;
        std::vector<int> answers;
        int code;
        std::string first;   // the first file afterwards
        bool secondWritten;  // the entry after it
    };
    const std::vector<PromptCase> cases = {
        {"Yes replaces the file", 0, {IDYES}, 0, "new content", true},
        {"No keeps it and the run goes on", 0, {IDNO}, 0, "old", true},
        {"Cancel ends the run with code 1", 0, {IDCANCEL}, 1, "old", false},
        {"setting 1 replaces without a question", 1, {}, 0, "new content", true},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTree(out_);
        CreateDirectoryA(out_.c_str(), nullptr);
        WriteBytes(OutPath("first.txt"), "old");
        ZipEntry first = Entry("first.txt", "new content");
        // With bit 3 set, a data descriptor follows the data; the next entry is reached only past
        // it.
        first.flags = 8;  // its descriptor is passed over whether it is written or not
        first.method = 8;
        RunResult result = Extract(Archive({first, Entry("second.txt", "data")}), c.answers, c.overwrite);
        EXPECT_EQ(result.code, c.code);
        // One box per queued answer: either the single question or none.
        ASSERT_EQ(result.boxes.size(), c.answers.size());
        if (!c.answers.empty()) {
            const driver::MessageBoxWindow& box = result.boxes[0];
            EXPECT_EQ(box.text, OverwriteQuestion(OutPath("first.txt")));
            EXPECT_EQ(box.caption, "Vellox Self-Extractor");
            EXPECT_EQ(box.icon, driver::BoxIcon::None);
            EXPECT_EQ(box.ButtonIds(), (std::vector<int>{IDYES, IDNO, IDCANCEL}));
        }
        EXPECT_EQ(ReadBytes(OutPath("first.txt")), c.first);
        // Cancel stops before second.txt, while Yes and No go on to it.
        EXPECT_EQ(Exists(OutPath("second.txt")), c.secondWritten);
    }
}

TEST_F(EnginePaths, DeclinedEncryptedEntryNeedsNoPassword) {
    CreateDirectoryA(out_.c_str(), nullptr);
    WriteBytes(OutPath("secret.txt"), "old");
    ZipEntry secret = Entry("secret.txt", "hidden");
    // Bit 0 marks the entry encrypted. Encrypt takes the high byte of the CRC as the check byte,
    // as traditional ZIP encryption does.
    secret.flags = 1;
    secret.data = Encrypt("hidden", "pw", static_cast<unsigned char>(Crc32Of("hidden") >> 24));
    // No password is entered and the question is answered No, so the entry is skipped before any
    // password is needed and the run ends with 0.
    RunResult result = Extract(Archive({secret, Entry("plain.txt", "data")}), {IDNO}, 0);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(ReadBytes(OutPath("secret.txt")), "old");
    EXPECT_EQ(ReadBytes(OutPath("plain.txt")), "data");
}

TEST_F(EnginePaths, UnsafeNamesAreRefusedBeforeAnythingIsCreated) {
    // The refused kinds: parent references, drive letters, streams, UNC and mixed-separator roots,
    // device names with or without an extension or trailing space, components ending in a dot or
    // space, and control characters.
    const std::vector<std::string> unsafe = {
        "../evil.txt", "..\\evil.txt", "a/../../evil.txt", "a\\..\\b.txt", "..", "../",
        "C:evil.txt", "C:/evil.txt", "c:\\evil.txt", "a.txt:stream", "dir:/",
        "//server/share/x.txt", "\\\\server\\share\\x.txt", "/\\x.txt", "\\/x.txt", "\\\\?\\C:\\x.txt",
        "CON", "con.txt", "Nul .txt", "aux", "sub/PRN.log", "PRN/x.txt", "COM1", "com9.txt", "LPT1",
        "lpt9.dat", "CONIN$", "conout$.x", "nul ", "CON/", "COM0", "lpt0.txt", "com\xb9.txt", "LPT\xb3",
        "name.", "name ", "dir./x.txt", "dir /x.txt", "folder./",
        std::string("a\x01z.txt"), "tab\there.txt", std::string("new\nline"), std::string("\x1f"),
    };
    for (const std::string& name : unsafe) {
        SCOPED_TRACE("name \"" + name + "\"");
        RemoveTree(out_);
        // before.txt is extracted and after.txt is not, which shows the refusal stops the run at
        // the unsafe entry.
        RunResult result = Extract(Archive({Entry("before.txt", "data"), Entry(name, "data"), Entry("after.txt", "data")}), {IDOK});
        EXPECT_EQ(result.code, 2);
        ASSERT_EQ(result.boxes.size(), 1u);
        EXPECT_EQ(result.boxes[0].text, UnsafeText(name));
        EXPECT_EQ(result.boxes[0].icon, driver::BoxIcon::Error);
        // Nothing named after the unsafe entry was created, and the test folder holds nothing
        // else.
        EXPECT_EQ(ListTree(out_), std::vector<std::string>{"before.txt"});
        std::vector<std::string> tree = ListTree(folder_);
        EXPECT_EQ(tree, (std::vector<std::string>{"archive.zip", "out\\", "out\\before.txt"}));
    }
}

TEST(EnginePathOps, NamesThatAreSafe) {
    const std::vector<std::pair<std::string, std::string>> safe = {
        {"a.txt", "a.txt"}, {"dir/sub/file", "dir\\sub\\file"}, {"/top.txt", "top.txt"}, {"\\top.txt", "top.txt"},
        {"dir/", "dir\\"}, {"COM10.txt", "COM10.txt"}, {"CONSOLE.txt", "CONSOLE.txt"}, {"com.txt", "com.txt"},
        {"a..b.txt", "a..b.txt"}, {".hidden", ".hidden"}, {"dir/.x", "dir\\.x"}, {"...x", "...x"}, {"CONx", "CONx"},
        {"nul-not", "nul-not"}, {"a b.txt", "a b.txt"}, {"COM1x/y", "COM1x\\y"}, {"caf\xe9.txt", "caf\xe9.txt"},
        {"COM\xbd", "COM\xbd"},  // one half, not a superscript digit
        // Normalised: "." and empty components dropped; nothing left names the unzip-to folder.
        {"/", "\\"}, {"", "\\"}, {".", "\\"}, {"./", "\\"}, {"./a.txt", "a.txt"}, {"a//b.txt", "a\\b.txt"},
        {"a/./b.txt", "a\\b.txt"}, {"a/.", "a\\"}, {"a\\\\b/", "a\\b\\"},
    };
    for (const auto& [name, normal] : safe) {
        char written[PATH_BUFFER_SIZE] = "";
        // The name is judged under the ANSI code page and its normal form written out: slashes
        // become backslashes, and one leading separator, "." parts and empty parts are dropped.
        EntryNameJudgement judgement = JudgeEntryName(name.c_str(), AnsiNamePage(), written);
        EXPECT_EQ(judgement.verdict, ENTRY_NAME_ACCEPTED) << name;
        EXPECT_EQ(std::string(written), normal) << name;
    }
}

// What bsdtar and other tools write ("./a.txt", doubled slashes) extracts
// whole, where the normalised names say.
TEST_F(EnginePaths, NormalisedNamesExtractWhole) {
    // "./" and "." name the unzip-to folder itself and create nothing of their own; no box
    // appears.
    RunResult result = Extract(Archive({Entry("./", ""), Entry("./a.txt", "a"), Entry("./sub/", ""),
                                        Entry("./sub//b.txt", "b"), Entry("c/./d.txt", "d"), Entry(".", "")}));
    EXPECT_EQ(result.code, 0);
    EXPECT_TRUE(result.boxes.empty());
    EXPECT_EQ(ListTree(out_), (std::vector<std::string>{"a.txt", "c\\", "c\\d.txt", "sub\\", "sub\\b.txt"}));
    EXPECT_EQ(ReadBytes(OutPath("sub\\b.txt")), "b");
}

TEST_F(EnginePaths, TargetPathLongerThanAPathBufferCreatesNothing) {
    // Folder and name fit their own limits, not together.
    out_ = Path(std::string(200 - folder_.size(), 'o'));
    for (const std::string& name : {"dir/" + std::string(60, 'n') + ".txt", "dir/" + std::string(60, 'n') + "/"}) {
        SCOPED_TRACE(name);
        RemoveTree(out_);
        RunResult result = Extract(Archive({Entry(name, "data")}), {IDOK});
        EXPECT_EQ(result.code, 2);
        ASSERT_EQ(result.boxes.size(), 1u);
        EXPECT_EQ(result.boxes[0].text, "Can't create output file: " + name);
        // The length is judged before any folder is made, so not even out_ exists.
        EXPECT_FALSE(Exists(out_));
    }
}

// The default unzip-to folder from TMP, TEMP or the Windows folder.
std::optional<std::string> Variable(const char* name) {
    // 32768 covers the longest value an environment variable can hold; a longer one makes the call
    // return the size it needs, which is refused too. A length of 0 means unset or empty.
    char value[32768];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    if (length == 0 || length >= sizeof value) return std::nullopt;
    return std::string(value, length);
}

void SetVariable(const char* name, const std::optional<std::string>& value) {
    // A null value removes the variable.
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
}

TEST_F(EnginePaths, DefaultFolder) {
    OpenEmptyPackage();
    // Saved here and restored after the cases, so the process environment ends as it began.
    const std::optional<std::string> savedTmp = Variable("TMP");
    const std::optional<std::string> savedTemp = Variable("TEMP");
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    // "C:\\" plus 257 characters makes 260.
    const std::string long260 = "C:\\" + std::string(257, 't');
    struct DefaultCase {
        const char* label;
        std::optional<std::string> tmp;   // none: unset
        std::optional<std::string> temp;  // none: unset
        std::string expected;
    };
    const std::vector<DefaultCase> cases = {
        {"TMP, its trailing backslash dropped", "C:\\tmpdir\\", "C:\\tempdir", "C:\\tmpdir"},
        {"TMP of a drive root stays", "C:\\", "C:\\tempdir", "C:\\"},
        {"TEMP when TMP is unset", std::nullopt, "C:\\tempdir", "C:\\tempdir"},
        {"TEMP when TMP is empty", "", "C:\\tempdir", "C:\\tempdir"},
        {"TMP of 260 characters is taken", long260, "C:\\tempdir", long260},
        {"TMP of 261 characters is not", long260 + "x", "C:\\tempdir", "C:\\tempdir"},
        {"the Windows folder's TEMP when both are unset", std::nullopt, std::nullopt,
         std::string(windows) + "\\TEMP"},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.label);
        SetVariable("TMP", c.tmp);
        SetVariable("TEMP", c.temp);
        char folder[PATH_BUFFER_SIZE];
        // Pre-filled, so a case that left the buffer alone would show.
        lstrcpyA(folder, "unchanged");
        EXPECT_TRUE(FindDefaultFolder(folder));
        EXPECT_EQ(std::string(folder), c.expected);
    }
    SetVariable("TMP", savedTmp);
    SetVariable("TEMP", savedTemp);
    // The last case relies on this folder existing.
    EXPECT_TRUE(IsFolder(std::string(windows) + "\\TEMP"));
    // Null, an empty string, and a path of plain characters with both kinds of separator have
    // nothing unsupported.
    EXPECT_FALSE(HasUnsupportedCharacters(nullptr));
    EXPECT_FALSE(HasUnsupportedCharacters(""));
    EXPECT_FALSE(HasUnsupportedCharacters("C:\\plain\\folder/x"));
}

}  // namespace
}  // namespace engine_test
