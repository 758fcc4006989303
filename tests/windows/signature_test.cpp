// A signed package checks its own signature with the system's WinVerifyTrust
// before it shows anything: changed after signing (one stored entry's bytes
// and its CRC-32s, a valid ZIP), it gives the damaged-package message and
// writes nothing; signed and timestamped, or signed by a certificate that
// has expired, it unzips, since trust and expiry are the system's to judge.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/driver/host_bridge.h"
#include "tests/driver/ui_driver.h"

namespace {

const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this file, try "
    "downloading again.";

std::string HostRun(const std::string& command) {
    driver::HostResult result = driver::RunHost(command);
    EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.output;
    return result.output;
}

std::string Quoted(const std::string& windowsPath) { return driver::ShellQuote(driver::UnixPath(windowsPath)); }

void ExpectUnzips(const std::string& package, const std::string& folder) {
    driver::Program program(package, driver::StartOptions("-auto " + folder));
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_NE(GetFileAttributesA((folder + "\\random.bin").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((folder + "\\readme.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

void ExpectRefused(const std::string& package, const std::string& folder) {
    driver::Program program(package, driver::StartOptions("-auto " + folder));
    driver::MessageBoxWindow box = program.WaitForMessageBox();
    EXPECT_EQ(box.text, kDamaged);
    box.Press(IDOK);
    EXPECT_EQ(program.WaitForExit(), 1u);
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES) << folder << " was made";
}

TEST(OwnSignature, ChangedAfterSigningIsRefusedBeforeAnythingIsWritten) {
    std::string scratch = driver::ScratchFolder();
    std::string tools = driver::ShellQuote(VELLOX_TOOLS);
    std::string pki = scratch + "\\pki";
    CreateDirectoryA(pki.c_str(), nullptr);
    HostRun(tools + "/make-test-pki " + Quoted(pki) + " 2>&1");
    // The sample and a file that does not compress: a stored entry.
    HostRun("cp -r " + driver::ShellQuote(VELLOX_SAMPLE) + " " + Quoted(scratch) + "/source && head -c 4096 /dev/urandom > " +
            Quoted(scratch) + "/source/random.bin");
    std::string built = scratch + "\\built.exe";
    driver::HostResult made = driver::BuildPackage(
        {"-q", "--skip-pe-headers", "-o", driver::UnixPath(built), driver::UnixPath(scratch) + "/source"});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    struct Case {
        const char* name;
        const char* certificate;  // of make-test-pki, with its key
        bool timestamped;         // by osslsigncode's own authority, now
    } cases[] = {
        {"timestamped", "signer", true},
        {"expired, no timestamp", "expired", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string index = std::to_string(++n);
        std::string signedPackage = scratch + "\\signed" + index + ".exe";
        std::string base = Quoted(pki) + "/" + c.certificate;
        std::string certificates = std::string(c.certificate) == "signer" ? Quoted(pki) + "/chain.crt" : base + "-chain.crt";
        HostRun("osslsigncode sign -h sha256 -certs " + certificates + " -key " + base + ".key" +
                (c.timestamped ? " -TSA-certs " + Quoted(pki) + "/tsa-chain.crt -TSA-key " + Quoted(pki) + "/tsa.key" : "") +
                " -in " + Quoted(built) + " -out " + Quoted(signedPackage) + " 2>&1");
        std::string changed = scratch + "\\changed" + index + ".exe";
        EXPECT_EQ(HostRun(tools + "/change-stored-entry " + Quoted(signedPackage) + " " + Quoted(changed)), "random.bin\n");
        ExpectRefused(changed, scratch + "\\refused" + index);
        ExpectUnzips(signedPackage, scratch + "\\out" + index);
    }
}

}  // namespace
