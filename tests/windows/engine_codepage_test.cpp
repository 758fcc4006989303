// Folder names under the double-byte code page 932, where the second byte of
// a character can have the value of a backslash or a slash. CTest runs this
// program under a Japanese locale, which gives Wine's processes code page 932.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "extract/paths.h"
#include "startup/state.h"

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

// Entry names are refused for characters Windows refuses, not for bytes:
// the second byte of a double-byte character may have the value of "|".
TEST_F(EngineCodePage, RefusedCharactersAreWholeCharacters) {
    EXPECT_FALSE(IsUnsafeEntryName("\x81\x7c.txt"));  // a minus sign
    EXPECT_FALSE(IsUnsafeEntryName("dir/\x83\x7c"));  // a katakana
    EXPECT_TRUE(IsUnsafeEntryName("a|b.txt"));
    EXPECT_TRUE(IsUnsafeEntryName("\x81\x7c|.txt"));
}

}  // namespace
