// The command line: help, and wrong command lines refused with exit code 2.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "support/tools.h"

namespace {

// The options a command accepts, as its usage error lists them after "takes ".
std::vector<std::string> ListedOptions(const std::vector<std::string>& args) {
    RunResult refused = Sfx(args);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    size_t at = refused.err.find(" takes ");
    EXPECT_NE(at, std::string::npos) << refused.err;
    std::istringstream words(refused.err.substr(at + 7, refused.err.find(" (see") - at - 7));
    std::vector<std::string> names;
    for (std::string name; words >> name;) names.push_back(name);
    return names;
}

TEST(Options, HelpOfEachCommandGoesToStdoutAndNamesEveryOptionItTakes) {
    struct HelpCase {
        std::vector<std::string> help;
        std::vector<std::string> refused;  // empty: the main help, which lists commands
    };
    const HelpCase cases[] = {
        {{"--help"}, {}},
        {{"-h"}, {}},
        {{"build", "--help"}, {"build", "--colour"}},
        {{"build", "-o", "x.exe", "-h"}, {"build", "-o", "x.exe", "--colour"}},
        {{"check", "--help"}, {"check", "--colour"}},
        {{"check", "-h"}, {"check", "x.exe", "--colour"}},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(c.help.back() + " after " + c.help.front());
        RunResult help = Sfx(c.help);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, "");
        EXPECT_NE(help.out.find("Usage: vellox-sfx"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("Exit codes: 0"), std::string::npos) << help.out;
        if (c.refused.empty()) continue;
        std::vector<std::string> options = ListedOptions(c.refused);
        EXPECT_GT(options.size(), 2u);
        for (const std::string& option : options) {
            // Whole words only: "--title" must not count as "--setup-title".
            std::regex named("(^|[ ,])" + option + "([ ,=\\n])");
            EXPECT_TRUE(std::regex_search(help.out, named)) << option << " is not in the help";
        }
    }
}

TEST(Options, EveryListedBuildOptionIsAccepted) {
    // A name in the list that the parser does not know would send users astray.
    for (const std::string& option : ListedOptions({"build", "--colour"})) {
        RunResult result = Sfx({"build", option});
        EXPECT_EQ(result.err.find("unknown option"), std::string::npos) << option << ": " << result.err;
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* reason;
    const char* epoch = nullptr;  // SOURCE_DATE_EPOCH, when set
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
    {"TwoSigningKeys", {"build", "-o", "x.exe", "--sign-with", "c", "k", "--sign-pkcs12", "p", VELLOX_SAMPLE}, "give one key"},
    {"SignKeyWithoutModule", {"build", "-o", "x.exe", "--sign-pkcs12", "p", "--sign-key", "u", VELLOX_SAMPLE},
     "--sign-key goes with --sign-pkcs11-module"},
    {"ModuleWithoutCertificate", {"build", "-o", "x.exe", "--sign-pkcs11-module", "m", "--sign-key", "u", VELLOX_SAMPLE},
     "--sign-pkcs11-module needs --sign-cert"},
    {"PinInTheKeyUri", {"build", "-o", "x.exe", "--sign-pkcs11-module", "m", "--sign-key", "pkcs11:object=k;pin-value=1234",
                        "--sign-cert", "c", VELLOX_SAMPLE}, "not as pin-value in the URI"},
    {"PasswordTwoWays", {"build", "-o", "x.exe", "--sign-pkcs12", "p", "--sign-password-file", "f", "--sign-password-env", "E",
                         VELLOX_SAMPLE}, "give the password one way"},
    {"TimestampWithoutKey", {"build", "-o", "x.exe", "--timestamp", "http://127.0.0.1/", VELLOX_SAMPLE},
     "--timestamp goes with a key"},
    {"TimestampNotUrl", {"build", "-o", "x.exe", "--sign-pkcs12", "p", "--timestamp", "tsa.example", VELLOX_SAMPLE},
     "--timestamp takes the URL"},
    {"SignedSpannedSet", {"build", "-o", "x.exe", "--span", "1m", "--span-dir", "d", "--sign-pkcs12", "p", VELLOX_SAMPLE},
     "signing signs one package file"},
    {"CheckWithoutPackage", {"check"}, "no package named"},
    {"UnknownCheckOption", {"check", "--colour", "x.exe"}, "unknown option --colour"},
    {"QuietWithValue", {"build", "-o", "x.exe", "--quiet=yes", VELLOX_SAMPLE}, "--quiet takes no value"},
    {"EpochNotANumber", {"build", "-o", "x.exe", VELLOX_SAMPLE}, "SOURCE_DATE_EPOCH must be a number", "12h"},
    {"EpochNegative", {"build", "-o", "x.exe", VELLOX_SAMPLE}, "SOURCE_DATE_EPOCH must be a number", "-1"},
    {"EpochWithBlank", {"build", "-o", "x.exe", VELLOX_SAMPLE}, "SOURCE_DATE_EPOCH must be a number", " 100"},
};

class UsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageTest, RefusedWithExitCode2) {
    std::vector<std::string> line{"env", "-u", "SOURCE_DATE_EPOCH"};
    if (GetParam().epoch) line = {"env", "SOURCE_DATE_EPOCH=" + std::string(GetParam().epoch)};
    line.push_back(VELLOX_SFX);
    line.insert(line.end(), GetParam().args.begin(), GetParam().args.end());
    RunResult result = RunProgram(line);
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.err.rfind("vellox-sfx: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(GetParam().reason), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, UsageTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// A .zip file keeps the encryption it has: a password only verifies it.
TEST(Options, EncryptionForAZipSourceIsAUsageError) {
    std::string folder = TestFolder();
    ASSERT_EQ(RunProgram({"zip", "-q", "-r", folder + "/source.zip", "."}, VELLOX_SAMPLE).exitCode, 0);
    RunResult result = Sfx({"build", "--stub", VELLOX_STUB64, "-o", folder + "/package.exe", "--password", "pw",
                            "--encryption", "aes128", folder + "/source.zip"});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find("--encryption chooses how a folder SOURCE is encrypted"), std::string::npos) << result.err;
    EXPECT_FALSE(Exists(folder + "/package.exe"));
}

// An unattended package still stops for its start-up message: the builder
// says so, also with -q, and names the switch that answers it.
TEST(Options, UnattendedWithAStartupMessageIsWarnedOf) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* warning;  // nullptr: no warning
    } cases[] = {
        {"question", {"--auto", "--message", "Go on?", "--question"}, "answered Yes"},
        {"OK/Cancel question, quiet build", {"-q", "--auto", "--message", "Go on?", "--okcancel"}, "answered Yes"},
        {"plain message", {"--auto", "--message", "Hello"}, "passed"},
        {"question, not unattended", {"--message", "Go on?", "--question"}, nullptr},
        {"unattended without a message", {"--auto"}, nullptr},
    };
    std::string folder = TestFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"build", "--stub", VELLOX_STUB64, "-o", folder + "/package.exe"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(VELLOX_SAMPLE);
        RunResult result = Sfx(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (c.warning == nullptr) {
            EXPECT_EQ(result.err, "");
            continue;
        }
        EXPECT_EQ(result.err.rfind("vellox-sfx: warning: --auto ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find("-quiet"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(c.warning), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
}

}  // namespace
