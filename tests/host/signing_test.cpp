// Signed packages: built with --sign-with or signed afterwards by
// osslsigncode, re-signed, and the ways signing fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/package_view.h"
#include "support/tools.h"

namespace {

// A throwaway self-signed certificate and its key in folder: name.crt, name.key.
void MakeCertificate(const std::string& folder, const std::string& name, const std::string& subject) {
    // Makes an RSA key with no passphrase (-nodes) and a self-signed certificate valid for two
    // days; the subject becomes the signer name that check reports, so "/CN=First Signer/O=Vellox
    // Tests" is expected back as "CN=First Signer, O=Vellox Tests".
    RunResult made = RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", subject,
                                 "-keyout", folder + "/" + name + ".key", "-out", folder + "/" + name + ".crt"});
    // An ASSERT in this void helper returns only from the helper, so the calling test carries on
    // and its later steps fail as well.
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

// Signs in into out with name.crt and name.key under SHA-256 and returns the run unchecked, so
// each caller tests exitCode itself.
RunResult Sign(const std::string& folder, const std::string& name, const std::string& in, const std::string& out,
               std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"osslsigncode", "sign", "-h", "sha256", "-certs", folder + "/" + name + ".crt",
                                  "-key", folder + "/" + name + ".key", "-in", in, "-out", out};
    // Extra options go straight after "osslsigncode sign", so {"-nest"} gives "osslsigncode sign
    // -nest -h sha256 ...".
    args.insert(args.begin() + 2, extra.begin(), extra.end());
    return RunProgram(args);
}

struct SigningCase {
    const char* name;
    // Options that begin with "@" are rewritten against the test's folder, so "@/first.crt"
    // becomes folder + "/first.crt".
    std::vector<std::string> buildOptions;  // besides -o and the sample
    // Turns the built package into the one checked; returns its path.
    std::function<std::string(const std::string& folder, const std::string& built)> afterwards;
    // The exit code expected from "sfx check": 0 when the package is accepted, 1 when it is
    // refused.
    int checkExit;
    // Matched as a substring of stdout and stderr together; the trailing "\n" in one case requires
    // the report line to end right after the signer's name.
    const char* expected;  // in the check's report or error
};

// Lets gtest print a parameter by its case name.
void PrintTo(const SigningCase& c, std::ostream* out) { *out << c.name; }

std::string Unchanged(const std::string&, const std::string& built) { return built; }

const SigningCase kCases[] = {
    {"SignedWhileBuilt", {"--sign-with", "@/first.crt", "@/first.key"}, Unchanged, 0,
     "signature           Authenticode, signed by CN=First Signer, O=Vellox Tests"},
    {"SignedAfterBuildingWithSkipPeHeaders", {"--skip-pe-headers"},
     [](const std::string& folder, const std::string& built) {
         // EXPECT, not ASSERT, because ASSERT cannot be used in a lambda that returns a string; on
         // failure the path is still returned and check then fails on it.
         EXPECT_EQ(Sign(folder, "first", built, folder + "/signed.exe").exitCode, 0);
         return folder + "/signed.exe";
     },
     0, "signed by CN=First Signer"},
    {"SignedAfterBuildingWithoutSkipPeHeaders", {},
     [](const std::string& folder, const std::string& built) {
         // The same signing as above, but this package was built without --skip-pe-headers, so
         // check must exit 1 with the rebuild hint.
         EXPECT_EQ(Sign(folder, "first", built, folder + "/signed.exe").exitCode, 0);
         return folder + "/signed.exe";
     },
     1, "built without --skip-pe-headers: signing changed its PE headers (checksum, certificate table), which its "
        "self-check covers, so the extractor reports its header corrupt; rebuild it with --skip-pe-headers"},
    // osslsigncode replaces the signature of a signed file.
    {"ResignedByAnotherSigner", {"--sign-with", "@/first.crt", "@/first.key"},
     [](const std::string& folder, const std::string& built) {
         // Signed over the build-time signature without -nest, so the report must name only the
         // second signer.
         EXPECT_EQ(Sign(folder, "second", built, folder + "/resigned.exe").exitCode, 0);
         return folder + "/resigned.exe";
     },
     0, "signed by CN=Second Signer\n"},
    {"SecondSignatureNested", {"--sign-with", "@/first.crt", "@/first.key"},
     [](const std::string& folder, const std::string& built) {
         // -nest adds the second signature beside the first, so the first signer is still
         // reported.
         EXPECT_EQ(Sign(folder, "second", built, folder + "/nested.exe", {"-nest"}).exitCode, 0);
         return folder + "/nested.exe";
     },
     0, "signed by CN=First Signer"},
    // Signing again does not cover a change to what the self-check covers.
    {"ChangedAfterSigningThenSignedAgain", {"--sign-with", "@/first.crt", "@/first.key"},
     [](const std::string& folder, const std::string& built) {
         PackageView view = ReadPackage(built);
         std::vector<uint8_t> bytes = view.bytes;
         // Flips bits of one byte in the command block, which the self-check covers; .at throws if
         // the offset lies outside the file.
         bytes.at(view.commandBlockOffset) ^= 'X';
         WriteBytes(folder + "/changed.exe", bytes);
         // Re-signing with the same key still leaves check exiting 1, since the stub part no
         // longer matches.
         EXPECT_EQ(Sign(folder, "first", folder + "/changed.exe", folder + "/resigned.exe").exitCode, 0);
         return folder + "/resigned.exe";
     },
     1, "the stub part was changed"},
};

// Each parameter pairs a case with a stub path; Combine runs every case on both stubs.
class SigningTest : public testing::TestWithParam<std::tuple<SigningCase, const char*>> {};

TEST_P(SigningTest, CheckAndZipToolsSeeThePackage) {
    const SigningCase& c = std::get<0>(GetParam());
    std::string folder = TestFolder();
    MakeCertificate(folder, "first", "/CN=First Signer/O=Vellox Tests");
    MakeCertificate(folder, "second", "/CN=Second Signer");
    std::vector<std::string> args{"build", "-q", "--stub", std::get<1>(GetParam()), "-o", folder + "/package.exe"};
    // rfind("@", 0) == 0 tests for a leading "@".
    for (std::string option : c.buildOptions) args.push_back(option.rfind("@", 0) == 0 ? folder + option.substr(1) : option);
    args.push_back(VELLOX_SAMPLE);
    RunResult built = Sfx(args);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    std::string package = c.afterwards(folder, folder + "/package.exe");

    RunResult checked = Sfx({"check", package});
    EXPECT_EQ(checked.exitCode, c.checkExit) << checked.out << checked.err;
    // The report may be on either stream, so both are searched together.
    EXPECT_NE((checked.out + checked.err).find(c.expected), std::string::npos) << checked.out << checked.err;
    // In every case, a refused one included, unzip and 7z must still read the signed package as a
    // ZIP.
    RunResult unzipTest = RunProgram({"unzip", "-t", package});
    EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.out << unzipTest.err;
    RunResult sevenZip = RunProgram({"7z", "t", "-tzip", package});
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.out << sevenZip.err;
    EXPECT_NE(sevenZip.out.find("Everything is Ok"), std::string::npos) << sevenZip.out;
    // The exit code is not checked; the test requires only that osslsigncode printed a signer's
    // certificate.
    RunResult verified = RunProgram({"osslsigncode", "verify", "-CAfile", folder + "/first.crt", "-in", package});
    EXPECT_NE(verified.out.find("Signer's certificate:"), std::string::npos) << verified.out << verified.err;
}

INSTANTIATE_TEST_SUITE_P(Signing, SigningTest, testing::Combine(testing::ValuesIn(kCases), testing::Values(VELLOX_STUB32, VELLOX_STUB64)),
                         [](const testing::TestParamInfo<SigningTest::ParamType>& info) {
                             // Names such as SignedWhileBuilt_32, told apart by comparing the stub
                             // path with VELLOX_STUB32.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == std::string(VELLOX_STUB32) ? "_32" : "_64");
                         });

// Each failure must exit 1, name its cause on stderr and leave the folder holding only the four
// certificate files.
TEST(Signing, FailuresNameTheCauseAndLeaveNothing) {
    struct Case {
        const char* name;
        // nullptr keeps the inherited PATH; "/nonexistent" gives the builder a PATH in which no
        // osslsigncode can be found.
        const char* path;  // PATH for the builder
        const char* certificate;
        const char* key;
        // The first "@" is replaced by the test's folder, as for the build options.
        const char* reason;
    } cases[] = {
        {"osslsigncode missing", "/nonexistent", "first.crt", "first.key",
         "signing needs osslsigncode, which is not installed (the Debian package osslsigncode)"},
        {"key of another certificate", nullptr, "first.crt", "second.key",
         "osslsigncode could not sign the package: Failed to checking the consistency of a private key"},
        {"not a key", nullptr, "first.crt", "first.crt", "osslsigncode could not sign the package: Failed"},
        {"no certificate", nullptr, "none.crt", "first.key", "--sign-with: @/none.crt is not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = TestFolder();
        MakeCertificate(folder, "first", "/CN=First Signer");
        MakeCertificate(folder, "second", "/CN=Second Signer");
        // Run through the shell so that the PATH prefix applies to the builder alone;
        // VELLOX_STUB32 and VELLOX_SAMPLE are joined as adjacent string literals.
        std::string command = std::string(c.path ? "PATH=" + std::string(c.path) + " " : "") + VELLOX_SFX +
                              " build -q --stub " VELLOX_STUB32 " -o '" + folder + "/package.exe' --sign-with '" + folder +
                              "/" + c.certificate + "' '" + folder + "/" + c.key + "' " VELLOX_SAMPLE;
        RunResult built = Shell(command);
        EXPECT_EQ(built.exitCode, 1);
        std::string reason = c.reason;
        if (reason.find('@') != std::string::npos) reason.replace(reason.find('@'), 1, folder);
        EXPECT_NE(built.err.find(reason), std::string::npos) << built.err;
        // No package.exe and no partial output may remain, and none.crt is never created.
        EXPECT_EQ(ListFolder(folder), (std::vector<std::string>{"first.crt", "first.key", "second.crt", "second.key"}));
    }
}

}  // namespace
