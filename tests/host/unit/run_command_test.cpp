// The --run command line: split by the Windows rules, and each argument
// quoted so that the program receives it unchanged.
#include <gtest/gtest.h>

#include "builder/package/run_after.h"

namespace {

TEST(RunCommand, SplitsAsWindowsProgramsDo) {
    struct Case {
        std::string line;
        std::vector<std::string> words;
    } cases[] = {
        {"setup.exe /S", {"setup.exe", "/S"}},
        {"  \"my setup.exe\"  a\tb ", {"my setup.exe", "a", "b"}},
        {"a\\b.exe \"x y\" z\\\\\"q r\"", {"a\\b.exe", "x y", "z\\q r"}},
        {"p.exe \\\"a \\\\\\\"b c\\d\\", {"p.exe", "\"a", "\\\"b", "c\\d\\"}},
        {"p.exe \"\" \"a\"\"b\"", {"p.exe", "", "a\"b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(RunCommand, QuotedArgumentsSplitBackUnchanged) {
    const std::vector<std::string> arguments = {"plain", "two words", "", "say \"hi\"", "C:\\dir\\", "C:\\my dir\\",
                                                "a\\\\\"b", "tab\there", "\\\\server\\share", "trailing\\\\"};
    std::string line = "p.exe";
    for (const std::string& argument : arguments) line += " " + QuoteArgument(argument);
    std::vector<std::string> words = SplitCommandLine(line);
    words.erase(words.begin());
    EXPECT_EQ(words, arguments) << line;
}

}  // namespace
