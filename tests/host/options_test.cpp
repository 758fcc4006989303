// The command line: help, and wrong command lines refused with exit code 2.
#include <gtest/gtest.h>

#include "support/tools.h"

namespace {

TEST(Options, HelpOfEachCommandTellsUsageAndExitCodes) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"}, {"build", "--help"}, {"check", "-h"}}) {
        RunResult help = Sfx(args);
        EXPECT_EQ(help.exitCode, 0) << args[0];
        EXPECT_EQ(help.err, "");
        EXPECT_NE(help.out.find("Usage: vellox-sfx"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("Exit codes: 0"), std::string::npos) << help.out;
    }
    RunResult build = Sfx({"build", "--help"});
    for (const char* option : {"--stub", "--folder", "--message", "--title", "--info", "--question", "--okcancel", "--setup-title",
                               "--overwrite", "--ask-password", "--auto", "--skip-pe-headers", "--no-crc", "--password"}) {
        EXPECT_NE(build.out.find(option), std::string::npos) << option;
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* reason;
};

// Test names carry the case; gtest prints only the name, not the bytes.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

const UsageCase kCases[] = {
    {"NoCommand", {}, "no command"},
    {"UnknownCommand", {"pack"}, "unknown command pack"},
    {"NoOutput", {"build", VELLOX_SAMPLE}, "no package named"},
    {"NoSource", {"build", "-o", "x.exe"}, "no SOURCE"},
    {"TwoSources", {"build", "-o", "x.exe", VELLOX_SAMPLE, VELLOX_SAMPLE}, "more than one SOURCE"},
    {"UnknownOption", {"build", "-o", "x.exe", "--colour", VELLOX_SAMPLE}, "unknown option --colour"},
    {"OptionWithoutValue", {"build", VELLOX_SAMPLE, "-o"}, "-o needs a value"},
    {"FlagWithValue", {"build", "-o", "x.exe", "--auto=yes", VELLOX_SAMPLE}, "--auto takes no value"},
    {"QuestionWithoutMessage", {"build", "-o", "x.exe", "--question", VELLOX_SAMPLE}, "give one"},
    {"EmptyPassword", {"build", "-o", "x.exe", "--password", "", VELLOX_SAMPLE}, "--password is empty"},
    {"PasswordTooLong", {"build", "-o", "x.exe", "--password", std::string(255, 'p'), VELLOX_SAMPLE}, "longer than 254"},
    {"PasswordNotAscii", {"build", "-o", "x.exe", "--password", "gr\xc3\xbc\xc3\x9f", VELLOX_SAMPLE}, "printable ASCII"},
    {"CheckWithoutPackage", {"check"}, "no package named"},
};

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, RefusedWithExitCode2) {
    RunResult result = Sfx(GetParam().args);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.err.rfind("vellox-sfx: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST(Options, PasswordForAZipSourceIsAUsageError) {
    std::string folder = TestFolder();
    ASSERT_EQ(RunProgram({"zip", "-q", "-r", folder + "/source.zip", "."}, VELLOX_SAMPLE).exitCode, 0);
    RunResult result = Sfx({"build", "--stub", VELLOX_STUB64, "-o", folder + "/package.exe", "--password", "pw", folder + "/source.zip"});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("--password encrypts a folder SOURCE"), std::string::npos) << result.err;
    EXPECT_FALSE(Exists(folder + "/package.exe"));
}

}  // namespace
