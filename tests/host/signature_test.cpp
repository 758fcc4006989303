// Signatures that hold up in a release pipeline: keys from a PKCS#12 file
// or a PEM pair with their passwords from a file or the environment (never
// on osslsigncode's command line, never in our output), timestamps from a
// time-stamp authority on the loopback address with a fallback, and `check`
// verifying the signature: a package changed after signing fails it, an
// expired certificate with a timestamp from within its life passes.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/resource_view.h"
#include "support/tools.h"

namespace {

const char kPassword[] = "p12 secret, with blanks";  // make-test-pki's signer.pass
const char kTools[] = VELLOX_SOURCE_DIR "/tests/common";
// 2020-06-01, inside the life of make-test-pki's expired certificate.
const char kInsideExpiredLife[] = "1590969600";

// Each test has its own infrastructure: CTest runs the tests side by side.
class Signature : public testing::Test {
protected:
    void SetUp() override {
        folder_ = TestFolder();
        ASSERT_EQ(RunProgram({"mkdir", folder_ + "/pki"}).exitCode, 0);
        RunResult made = RunProgram({std::string(kTools) + "/make-test-pki", folder_ + "/pki"});
        ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    }
    void TearDown() override {
        if (authority_ > 0) kill(authority_, SIGTERM);
    }

    std::string Pki(const std::string& name) const { return folder_ + "/pki/" + name; }

    // Starts the time-stamp authority; returns its URL.
    std::string StartAuthority() {
        RunResult started = Shell(std::string(kTools) + "/tsa-server '" + Pki("tsa.cnf") + "' > '" + Pki("port") + "' 2>'" +
                                  Pki("tsa.err") + "' & echo $!");
        EXPECT_EQ(started.exitCode, 0);
        authority_ = pid_t(std::stol(started.out));
        std::string port;
        for (int i = 0; i < 100 && port.empty(); ++i) {
            usleep(50000);
            std::ifstream in(Pki("port"));
            std::getline(in, port);
        }
        EXPECT_FALSE(port.empty()) << "the time-stamp authority did not start";
        return "http://127.0.0.1:" + port + "/";
    }

    // A folder of the sample and a file that does not compress, so that the
    // package holds a stored entry.
    std::string SourceWithStoredEntry() const {
        std::string source = folder_ + "/source";
        EXPECT_EQ(Shell("cp -r '" VELLOX_SAMPLE "' '" + source + "' && head -c 4096 /dev/urandom > '" + source +
                        "/random.bin'")
                      .exitCode,
                  0);
        return source;
    }

    std::string folder_;
    pid_t authority_ = 0;
};

// The line of a report that starts with label.
std::string ReportLine(const std::string& report, const std::string& label) {
    size_t at = report.find("\n" + label + " ");
    if (at == std::string::npos) return "";
    size_t end = report.find('\n', at + 1);
    return report.substr(at + 1, end - at - 1);
}

TEST_F(Signature, Pkcs12FromTheEnvironmentTimestampedAfterAFallback) {
    std::string folder = folder_;
    std::string package = folder + "/s.exe";
    // Port 1 answers nobody: the second authority is asked.
    RunResult built = Shell("P='" + std::string(kPassword) + "' " VELLOX_SFX " build --stub " VELLOX_STUB32 " --sign-pkcs12 '" +
                            Pki("signer.p12") + "' --sign-password-env P --timestamp http://127.0.0.1:1/ --timestamp " +
                            StartAuthority() + " -o '" + package + "' '" + SourceWithStoredEntry() + "'");
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_EQ((built.out + built.err).find(kPassword), std::string::npos);
    EXPECT_NE(ReportLine(built.out, "signed by").find("CN=Vellox Test Signer, O=Vellox Tests"), std::string::npos) << built.out;
    std::string stamped = ReportLine(built.out, "timestamp");
    EXPECT_NE(stamped.find(" UTC by CN=Vellox Test TSA"), std::string::npos) << built.out;

    RunResult checked = Sfx({"check", package});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_EQ(ReportLine(checked.out, "timestamp"), stamped);
    EXPECT_EQ(ReportLine(checked.out, "signed digest"), "signed digest       SHA-256 matches the file");
    EXPECT_EQ(ReportLine(checked.out, "signer chain"),
              "signer chain        CN=Vellox Test Signer, O=Vellox Tests, issued by CN=Vellox Test Root; it ends at a "
              "self-signed root; whether Windows trusts it is the system's to say");
    // osslsigncode, trusting the test root, agrees.
    RunResult verified = RunProgram({"osslsigncode", "verify", "-CAfile", Pki("ca.crt"), "-TSA-CAfile", Pki("ca.crt"), "-in", package});
    EXPECT_EQ(verified.exitCode, 0) << verified.out << verified.err;
    EXPECT_NE(verified.out.find("Timestamp Server Signature verification: ok"), std::string::npos) << verified.out;

    // Changed after signing: a valid ZIP whose CRC-32s all match.
    RunResult changed = RunProgram({std::string(kTools) + "/change-stored-entry", package, folder + "/changed.exe"});
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    EXPECT_EQ(changed.out, "random.bin\n");
    EXPECT_EQ(RunProgram({"unzip", "-tq", folder + "/changed.exe"}).exitCode, 0);
    checked = Sfx({"check", folder + "/changed.exe"});
    EXPECT_EQ(checked.exitCode, 1) << checked.out;
    EXPECT_NE(checked.err.find("check failed: the package was changed after signing: its Authenticode digest no longer "
                               "matches the signed one"),
              std::string::npos)
        << checked.err;
    EXPECT_EQ(ReportLine(checked.out, "signed digest"), "signed digest       SHA-256 does not match the file");

    // The signer's signature value changed: the first 256-byte OCTET STRING
    // of the certificate table (certificates hold BIT STRINGs; the
    // timestamp's own signature comes after it). The timestamp was made for
    // the value as it was.
    std::vector<uint8_t> bytes = ReadBytes(package);
    const uint8_t kSignatureValue[] = {0x04, 0x82, 0x01, 0x00};
    auto value = std::search(bytes.begin() + ReadDataDirectory(bytes, 4).address, bytes.end(), kSignatureValue,
                             kSignatureValue + 4);
    ASSERT_NE(value, bytes.end());
    value[20] ^= 0x01;
    WriteBytes(folder + "/forged.exe", bytes);
    checked = Sfx({"check", folder + "/forged.exe"});
    EXPECT_EQ(checked.exitCode, 1) << checked.out;
    EXPECT_NE(checked.err.find("check failed: the signature over the signed digest does not hold; the timestamp does not "
                               "cover the package's signature: it was made for another one"),
              std::string::npos)
        << checked.err;
}

// Every way to hand over a key and its password; the password never reaches
// a command line (osslsigncode's is logged by a stand-in on PATH) nor our output.
TEST_F(Signature, KeysAndPasswordsFromWherePackagersKeepThem) {
    std::string folder = folder_;
    std::string bin = folder + "/bin";
    ASSERT_EQ(Shell("mkdir '" + bin + "' && printf '#!/bin/sh\\necho \"$*\" >> \"%s\"\\nexec \"%s\" \"$@\"\\n' '" + folder +
                    "/osslsigncode.log' \"$(command -v osslsigncode)\" > '" + bin + "/osslsigncode' && chmod +x '" + bin +
                    "/osslsigncode'")
                  .exitCode,
              0);
    ASSERT_EQ(Shell("openssl pkey -in '" + Pki("signer.key") + "' -aes256 -passout 'file:" + Pki("signer.pass") + "' -out '" +
                    folder + "/encrypted.key'")
                  .exitCode,
              0);
    std::ofstream(folder + "/wrong.pass") << "not the password\n";
    struct Case {
        const char* name;
        std::string options;
        int exitCode;
        const char* expected;  // in the output
    } cases[] = {
        {"PKCS#12, password from a file", "--sign-pkcs12 '" + Pki("signer.p12") + "' --sign-password-file '" + Pki("signer.pass") + "'",
         0, "CN=Vellox Test Signer"},
        {"PKCS#12, password from the environment", "--sign-pkcs12 '" + Pki("signer.p12") + "' --sign-password-env P", 0,
         "CN=Vellox Test Signer"},
        {"encrypted PEM key, password from the environment",
         "--sign-with '" + Pki("chain.crt") + "' '" + folder + "/encrypted.key' --sign-password-env P", 0, "CN=Vellox Test Signer"},
        {"PKCS#12, wrong password", "--sign-pkcs12 '" + Pki("signer.p12") + "' --sign-password-file '" + folder + "/wrong.pass'",
         1, "osslsigncode could not sign the package: "},
        {"no such variable", "--sign-pkcs12 '" + Pki("signer.p12") + "' --sign-password-env NOT_SET_HERE", 1,
         "--sign-password-env: the environment holds no NOT_SET_HERE"},
        {"no authority answers", "--sign-pkcs12 '" + Pki("signer.p12") + "' --sign-password-env P --timestamp http://127.0.0.1:1/",
         1, "no time-stamp authority answered (tried http://127.0.0.1:1/): "},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = folder + "/out" + std::to_string(++n);
        ASSERT_EQ(RunProgram({"mkdir", out}).exitCode, 0);
        RunResult built = Shell("PATH='" + bin + "':\"$PATH\" P='" + kPassword + "' " VELLOX_SFX " build --stub " VELLOX_STUB64 +
                                " " + c.options + " -o '" + out + "/p.exe' " VELLOX_SAMPLE);
        EXPECT_EQ(built.exitCode, c.exitCode) << built.out << built.err;
        EXPECT_NE((built.out + built.err).find(c.expected), std::string::npos) << built.out << built.err;
        EXPECT_EQ((built.out + built.err).find(kPassword), std::string::npos) << built.out << built.err;
        EXPECT_EQ(ListFolder(out), c.exitCode == 0 ? std::vector<std::string>{"p.exe"} : std::vector<std::string>{});
    }
    std::ifstream log(folder + "/osslsigncode.log");
    std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(lines.find("-readpass -"), std::string::npos) << lines;
    EXPECT_EQ(lines.find(kPassword), std::string::npos) << lines;
}

// A key in a token: SoftHSM's, through osslsigncode and OpenSSL's pkcs11 engine.
TEST_F(Signature, KeyInAPkcs11Token) {
    const std::string module = "/usr/lib/softhsm/libsofthsm2.so";
    if (!Exists(module) || RunProgram({"sh", "-c", "command -v softhsm2-util"}).exitCode != 0) {
        GTEST_SKIP() << "SoftHSM (Debian package softhsm2) is not installed";
    }
    if (RunProgram({"openssl", "engine", "pkcs11"}).exitCode != 0) {
        GTEST_SKIP() << "OpenSSL's pkcs11 engine (Debian package libengine-pkcs11-openssl) is not installed";
    }
    std::string folder = folder_;
    std::ofstream(folder + "/softhsm2.conf") << "directories.tokendir = " << folder << "/tokens\nobjectstore.backend = file\n";
    std::string token = "SOFTHSM2_CONF='" + folder + "/softhsm2.conf' ";
    RunResult made = Shell("mkdir '" + folder + "/tokens' && " + token +
                           "softhsm2-util --init-token --free --label vellox --pin 123456 --so-pin 654321 && "
                           "openssl pkcs8 -topk8 -nocrypt -in '" + Pki("signer.key") + "' -out '" + folder + "/signer.pk8' && " +
                           token + "softhsm2-util --import '" + folder +
                           "/signer.pk8' --token vellox --label release --id 01 --pin 123456");
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    struct Case {
        const char* pin;
        int exitCode;
        const char* expected;
    } cases[] = {
        {"123456", 0, "signed by           CN=Vellox Test Signer"},
        {"999999", 1, "osslsigncode could not sign the package: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        std::ofstream(folder + "/pin") << c.pin << "\n";
        RunResult built = Shell(token + VELLOX_SFX " build --stub " VELLOX_STUB64 " --sign-pkcs11-module " + module +
                                " --sign-key 'pkcs11:token=vellox;object=release' --sign-cert '" + Pki("chain.crt") +
                                "' --sign-password-file '" + folder + "/pin' -o '" + folder + "/p.exe' " VELLOX_SAMPLE);
        EXPECT_EQ(built.exitCode, c.exitCode) << built.out << built.err;
        EXPECT_NE((built.out + built.err).find(c.expected), std::string::npos) << built.out << built.err;
        EXPECT_EQ((built.out + built.err).find(c.pin), std::string::npos) << built.out << built.err;
        if (c.exitCode == 0) {
            RunResult checked = Sfx({"check", folder + "/p.exe"});
            EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        }
    }
}

// Page hashes (osslsigncode -ph), SHA-256 and SHA-1: computed anew like the
// file's digest, and a change after signing shows in both.
TEST_F(Signature, PageHashesAreVerifiedWhereTheSignatureHasThem) {
    std::string built = folder_ + "/built.exe";
    RunResult made = Sfx({"build", "-q", "--stub", VELLOX_STUB64, "--skip-pe-headers", "-o", built, SourceWithStoredEntry()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    for (std::string digest : {"sha256", "sha1"}) {
        SCOPED_TRACE(digest);
        std::string name = digest == "sha256" ? "SHA-256" : "SHA-1";
        std::string package = folder_ + "/" + digest + ".exe", changed = folder_ + "/" + digest + "-changed.exe";
        RunResult signedNow = RunProgram({"osslsigncode", "sign", "-h", digest, "-ph", "-certs", Pki("chain.crt"), "-key",
                                          Pki("signer.key"), "-in", built, "-out", package});
        ASSERT_EQ(signedNow.exitCode, 0) << signedNow.out << signedNow.err;
        RunResult checked = Sfx({"check", package});
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        EXPECT_EQ(ReportLine(checked.out, "signed digest"),
                  "signed digest       " + name + " matches the file; page hashes (" + name + ") match");
        ASSERT_EQ(RunProgram({std::string(kTools) + "/change-stored-entry", package, changed}).exitCode, 0);
        checked = Sfx({"check", changed});
        EXPECT_EQ(checked.exitCode, 1) << checked.out << checked.err;
        EXPECT_EQ(ReportLine(checked.out, "signed digest"),
                  "signed digest       " + name + " does not match the file; page hashes (" + name + ") do not match");
    }
}

// Signed in two steps: built with --skip-pe-headers, then signed by another
// tool, here with osslsigncode's own time-stamp authority at a time of our
// choosing. A certificate's expiry is the system's to act on: a timestamp from
// within its life keeps the signature valid, and without one check warns.
TEST_F(Signature, ExpiredCertificateHoldsWithATimestampFromWithinItsLife) {
    std::string folder = folder_;
    RunResult built = Sfx({"build", "-q", "--stub", VELLOX_STUB32, "--skip-pe-headers", "-o", folder + "/built.exe", VELLOX_SAMPLE});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    struct Case {
        const char* name;
        std::vector<std::string> timestamp;  // osslsigncode's options
        const char* timestampLine;
        const char* warning;  // nullptr: none
    } cases[] = {
        {"timestamped within its life",
         {"-TSA-certs", Pki("tsa-chain.crt"), "-TSA-key", Pki("tsa.key"), "-TSA-time", kInsideExpiredLife},
         "timestamp           2020-06-01 00:00:00 UTC by CN=Vellox Test TSA", nullptr},
        {"no timestamp", {}, "timestamp           none",
         "warning             the signer's chain: CN=Vellox Expired Signer was not valid now, and no timestamp shows it was "
         "when signed: Windows takes the signature for expired"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string package = folder + "/signed" + std::to_string(++n) + ".exe";
        std::vector<std::string> sign{"osslsigncode", "sign", "-h", "sha256", "-certs", Pki("expired-chain.crt"), "-key",
                                      Pki("expired.key"), "-time", kInsideExpiredLife};
        sign.insert(sign.end(), c.timestamp.begin(), c.timestamp.end());
        sign.insert(sign.end(), {"-in", folder + "/built.exe", "-out", package});
        RunResult signedNow = RunProgram(sign);
        ASSERT_EQ(signedNow.exitCode, 0) << signedNow.out << signedNow.err;
        RunResult checked = Sfx({"check", package});
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        EXPECT_EQ(ReportLine(checked.out, "timestamp"), c.timestampLine) << checked.out;
        EXPECT_EQ(ReportLine(checked.out, "warning"), c.warning ? c.warning : "") << checked.out;
    }
}

}  // namespace
