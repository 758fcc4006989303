// Folder names under the double-byte code page 932, where the second byte of
// a character can have the value of a backslash or a slash. CTest runs this
// program under a Japanese locale, which gives Wine's processes code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "extract/default_folder.h"
#include "format/entry_name.h"
#include "extract/path_ops.h"
#include "extract/unsafe_name.h"
#include "startup/state.h"
#include "tests/common/engine_fixture.h"

namespace {

class EngineCodePage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetACP(), 932u) << "run under LC_ALL=ja_JP.UTF-8"; }
};

TEST_F(EngineCodePage, UnsupportedCharacters) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"C:\\\x95\x5c", true},            // a kanji whose second byte is a backslash
        {"C:\\\x83\x5c\\sub", true},       // a katakana likewise, inside a path
        {"C:\\\x95/", true},               // a lead byte before a slash
        {"C:\\\x82\xa0\\\x8a\xbf", false},  // double-byte characters with other second bytes
        {"C:\\\xb1\\x", false},            // a single-byte katakana
        {"C:\\\x82\xa0\x95\x5c", true},    // found after another double-byte character
        {"\x82\x5c", true},
        {"C:\\plain/folder", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(HasUnsupportedCharacters(path.c_str()), expected) << path;
    }
}

TEST_F(EngineCodePage, DefaultFolderPassesOverADoubleByteBackslash) {
    // Wine's GetEnvironmentVariableA keeps one byte per character of a
    // double-byte value and cuts off the rest: more text follows the kanji,
    // so that the kanji itself arrives whole.
    SetEnvironmentVariableA("TMP", "C:\\\x95\x5c\\tmp");
    SetEnvironmentVariableA("TEMP", "C:\\tempdir\\");
    char folder[PATH_BUFFER_SIZE] = "unchanged";
    EXPECT_TRUE(FindDefaultFolder(folder));
    EXPECT_EQ(std::string(folder), "C:\\tempdir");
}

// The entry-name rule as the extractor applies it under code page 932: by
// characters, so that the second byte of a double-byte character is never a
// separator or a refused character, and a lead byte without its second byte
// (which the system would drop) refuses the name.
TEST_F(EngineCodePage, NamesAreJudgedByCharacters) {
    struct NameCase {
        std::string name;
        int verdict;
        std::string normal;  // when accepted
    };
    const std::vector<NameCase> cases = {
        {"\x81\x7c.txt", ENTRY_NAME_ACCEPTED, "\x81\x7c.txt"},            // a minus sign
        {"dir/\x83\x7c", ENTRY_NAME_ACCEPTED, "dir\\\x83\x7c"},          // a katakana
        {"\x95\x5c.txt", ENTRY_NAME_ACCEPTED, "\x95\x5c.txt"},            // a kanji ending in 0x5C
        {"\x96\xda\x8e\x9f\x95\x5c", ENTRY_NAME_ACCEPTED, "\x96\xda\x8e\x9f\x95\x5c"},  // a file, not a folder
        {"\x83\x5c\x83\x74\x83\x67/readme.txt", ENTRY_NAME_ACCEPTED, "\x83\x5c\x83\x74\x83\x67\\readme.txt"},
        {"\x95\x5c/", ENTRY_NAME_ACCEPTED, "\x95\x5c\\"},
        {"a|b.txt", ENTRY_NAME_RESERVED_CHARACTER, ""},
        {"\x81\x7c|.txt", ENTRY_NAME_RESERVED_CHARACTER, ""},
        {"CON\x81", ENTRY_NAME_BROKEN_CHARACTER, ""},
        {"..\x81", ENTRY_NAME_BROKEN_CHARACTER, ""},
        {"sub/..\x81", ENTRY_NAME_BROKEN_CHARACTER, ""},
        {"CONIN$\x81", ENTRY_NAME_BROKEN_CHARACTER, ""},
        {"a\x81/b", ENTRY_NAME_BROKEN_CHARACTER, ""},
        {"COM\xb9", ENTRY_NAME_ACCEPTED, "COM\xb9"},  // a katakana here, not a superscript
    };
    for (const NameCase& c : cases) {
        char normal[PATH_BUFFER_SIZE] = "";
        EntryNameJudgement judgement = JudgeEntryName(c.name.c_str(), AnsiNamePage(), normal);
        EXPECT_EQ(judgement.verdict, c.verdict) << c.name;
        if (c.verdict == ENTRY_NAME_ACCEPTED) {
            EXPECT_EQ(std::string(normal), c.normal) << c.name;
        }
    }
}

TEST_F(EngineCodePage, PathOperationsStepByCharacters) {
    EXPECT_STREQ(BaseName("dir\\\x95\x5c"), "\x95\x5c");
    EXPECT_STREQ(BaseName("\x95\x5c\\x.txt"), "x.txt");
    EXPECT_FALSE(EndsInSeparator("\x96\xda\x95\x5c"));
    EXPECT_TRUE(EndsInSeparator("\x95\x5c\\"));
    char appended[PATH_BUFFER_SIZE] = "C:\\\x95\x5c";
    AppendBackslash(appended, sizeof appended);
    EXPECT_STREQ(appended, "C:\\\x95\x5c\\");
    char stripped[PATH_BUFFER_SIZE] = "C:\\\x95\x5c";
    StripTrailingBackslash(stripped);
    EXPECT_STREQ(stripped, "C:\\\x95\x5c");
}

// A lead byte without its second byte, before a separator, a NUL or the
// end: the system would drop it and reach CON, ".." or another folder. The
// run ends with the one message, and nothing is made for the entry.
class EngineCodePageRun : public engine_test::EngineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(GetACP(), 932u) << "run under LC_ALL=ja_JP.UTF-8";
        EngineTest::SetUp();
    }
};

TEST_F(EngineCodePageRun, LoneLeadBytesAreRefusedBeforeAnythingIsMade) {
    using engine_test::Archive;
    using engine_test::Entry;
    const std::vector<std::string> names = {"CON\x81", "..\x81", "sub/..\x81", "a\x81/b", std::string("a\x81\0b", 4)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        engine_test::RemoveTree(out_);
        engine_test::RunResult result =
            Extract(Archive({Entry("before.txt", "data"), Entry(name, "data"), Entry("after.txt", "data")}), {IDOK});
        EXPECT_EQ(result.code, 2);
        ASSERT_EQ(result.boxes.size(), 1u);
        // The box shows the broken character as the platform renders it.
        const std::string& text = result.boxes[0].text;
        EXPECT_EQ(text.rfind("Unsafe file name in Zip: " + name.substr(0, name.find('\x81')), 0), 0u) << text;
        EXPECT_NE(text.find("  Unzip operation cancelled."), std::string::npos) << text;
        EXPECT_EQ(engine_test::ListTree(out_), std::vector<std::string>{"before.txt"});
    }
}

}  // namespace
