// Signed packages and a package's identity through the real program and the
// system's own readers: a signed package checks itself and unzips; one signed
// without --skip-pe-headers stops at start-up; the version texts and the icon
// given to the builder are what Windows reads from the package.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "tests/driver/host_bridge.h"
#include "tests/driver/ui_driver.h"

namespace {

// The exact message-box text the package shows when its self-check fails; ExpectHeaderCorrupt
// compares it in full, so any change to the wording shown by the program breaks that check.
const char kHeaderCorrupt[] =
    "Vellox Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";
// Paths relative to the unzip folder, with Windows separators because GetFileAttributesA checks
// them; every one of them must exist after an unattended run.
const char* const kSampleFiles[] = {"readme.txt", "notes.txt", "empty.txt", "docs\\license.txt", "docs\\changelog.txt"};

// A non-zero exit records a non-fatal failure with the command and its output, but the output is
// returned anyway, so the test carries on and later checks show the damage.
std::string HostRun(const std::string& command) {
    driver::HostResult result = driver::RunHost(command);
    EXPECT_EQ(result.exitCode, 0) << command << "\n" << result.output;
    return result.output;
}

// A throwaway self-signed certificate and key in the scratch folder: name.crt, name.key (Unix paths).
std::string MakeCertificate(const std::string& name, const std::string& subject) {
    // The host shell takes Unix paths, so the scratch folder is converted here; -nodes leaves the
    // key unencrypted so signing later needs no passphrase, and 2>&1 puts openssl's messages into
    // the output HostRun reports.
    std::string base = driver::UnixPath(driver::ScratchFolder()) + "/" + name;
    HostRun("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj " + driver::ShellQuote(subject) + " -keyout " +
            driver::ShellQuote(base + ".key") + " -out " + driver::ShellQuote(base + ".crt") + " 2>&1");
    return base;
}

// Builds the sample into name in the scratch folder; returns its Windows path.
std::string BuildSample(const std::string& name, std::vector<std::string> options) {
    std::string package = driver::ScratchFolder() + "\\" + name;
    // The caller's options end up between the fixed ones and the sample: {"--skip-pe-headers"}
    // becomes -q -o <unix path> --skip-pe-headers VELLOX_SAMPLE.
    options.insert(options.begin(), {"-q", "-o", driver::UnixPath(package)});
    options.push_back(VELLOX_SAMPLE);
    driver::HostResult built = driver::BuildPackage(options);
    EXPECT_EQ(built.exitCode, 0) << built.output;
    return package;
}

// Signs a copy with SHA-256 and certificate.crt and certificate.key, writing it under name in the
// scratch folder; the input package is left as it was, and the copy's Windows path is returned.
std::string Resign(const std::string& package, const std::string& certificate, const std::string& name) {
    std::string out = driver::ScratchFolder() + "\\" + name;
    HostRun("osslsigncode sign -h sha256 -certs " + driver::ShellQuote(certificate + ".crt") + " -key " +
            driver::ShellQuote(certificate + ".key") + " -in " + driver::ShellQuote(driver::UnixPath(package)) + " -out " +
            driver::ShellQuote(driver::UnixPath(out)) + " 2>&1");
    return out;
}

// Runs the package unattended into a fresh folder and expects every sample file there.
void ExpectUnzipsUnattended(const std::string& package, const std::string& folderName) {
    std::string folder = driver::ScratchFolder() + "\\" + folderName;
    // "-auto <folder>" makes the run unattended and picks the destination; each case passes its
    // own folder name, so leftovers from another case cannot satisfy the file checks.
    driver::Program program(package, driver::StartOptions("-auto " + folder));
    EXPECT_EQ(program.WaitForExit(), 0u);
    for (const char* file : kSampleFiles) {
        EXPECT_NE(GetFileAttributesA((folder + "\\" + file).c_str()), INVALID_FILE_ATTRIBUTES) << folder << "\\" << file;
    }
}

// Without a folder after -auto the run still starts unattended, and the header check fails before
// any folder is needed.
void ExpectHeaderCorrupt(const std::string& package) {
    driver::Program program(package, driver::StartOptions("-auto"));
    driver::MessageBoxWindow box = program.WaitForMessageBox();
    EXPECT_EQ(box.text, kHeaderCorrupt);
    // The modal box has to be dismissed before WaitForExit, and exit code 1 marks the failed
    // start.
    box.Press(IDOK);
    EXPECT_EQ(program.WaitForExit(), 1u);
}

TEST(SignedPackage, StartsAsItsSelfCheckAllows) {
    std::string first = MakeCertificate("first", "/CN=First Signer");
    std::string second = MakeCertificate("second", "/CN=Second Signer");
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool signAfterwards;  // with the second certificate, by osslsigncode
        bool unzips;          // else: the header-corrupt message
    } cases[] = {
        {"signed while built", {"--sign-with", first + ".crt", first + ".key"}, false, true},
        {"signed afterwards, built with --skip-pe-headers", {"--skip-pe-headers"}, true, true},
        {"signed afterwards, built without it", {}, true, false},
        {"signed while built, then re-signed by another signer", {"--sign-with", first + ".crt", first + ".key"}, true, true},
    };
    // Numbering the cases from 1 gives each one its own built, signed and out names, so no case
    // reads another's files.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string index = std::to_string(++n);
        std::string package = BuildSample("built" + index + ".exe", c.options);
        // The re-signed copy replaces the built one; in the last case it carries the second
        // signer's signature over a package that was built signed by the first.
        if (c.signAfterwards) package = Resign(package, second, "signed" + index + ".exe");
        if (c.unzips) {
            ExpectUnzipsUnattended(package, "out" + index);
        } else {
            ExpectHeaderCorrupt(package);
        }
    }
}

// A text of the package's version resource, read as Explorer reads it.
std::string VersionText(const std::string& file, const std::string& key, VS_FIXEDFILEINFO* fixed) {
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource; the second argument is a handle the call
    // fills in and nothing uses.
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0) return "(no version resource)";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(file.c_str(), 0, size, data.data())) return "(unreadable)";
    // Only the first language and code-page pair is used; written as two 4-digit hex fields it
    // names the string table, for example 0409 and 04b0 give \StringFileInfo\040904b0\.
    struct Translation {
        WORD language, codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < sizeof *translation) {
        return "(no translation)";
    }
    void* at = nullptr;
    // fixed is optional; the root query "\\" yields the VS_FIXEDFILEINFO, and it is copied only
    // when the block is long enough.
    if (fixed && VerQueryValueA(data.data(), "\\", &at, &length) && length >= sizeof *fixed) {
        *fixed = *static_cast<VS_FIXEDFILEINFO*>(at);
    }
    // The composed path must fit in 128 bytes, so keys passed here stay short.
    char path[128];
    wsprintfA(path, "\\StringFileInfo\\%04x%04x\\%s", translation->language, translation->codePage, key.c_str());
    if (!VerQueryValueA(data.data(), path, &at, &length)) return "(no " + key + ")";
    // at points into data, which is freed on return, so the text is copied into the returned
    // string first.
    return static_cast<const char*>(at);
}

TEST(PackageIdentity, WindowsReadsTheGivenVersionTextsAndIcon) {
    // A build without identity options keeps the default product name; ExtractIconExA with index
    // -1 and null handles returns the icon count, expected to be 1.
    std::string plain = BuildSample("plain.exe", {});
    EXPECT_EQ(VersionText(plain, "ProductName", nullptr), "Vellox Self-Extractor");
    EXPECT_EQ(ExtractIconExA(plain.c_str(), -1, nullptr, nullptr, 0), 1u);

    std::string package = BuildSample("acme.exe", {"--icon", VELLOX_ICON, "--version-info", "ProductName=Acme Installer",
                                                   "--version-info", "CompanyName=Acme Ltd", "--version-info",
                                                   "FileVersion=4.3.2.1"});
    VS_FIXEDFILEINFO fixed = {};
    EXPECT_EQ(VersionText(package, "ProductName", &fixed), "Acme Installer");
    EXPECT_EQ(VersionText(package, "CompanyName", nullptr), "Acme Ltd");
    // FileDescription was not given, so it keeps the default text while the given keys change.
    EXPECT_EQ(VersionText(package, "FileDescription", nullptr), "Vellox Self-Extractor");
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00040003u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00020001u);
    HICON large = nullptr, small = nullptr;
    // One icon is asked for at index 0, with both a large and a small handle; a result of 2 means
    // both were filled.
    EXPECT_EQ(ExtractIconExA(package.c_str(), 0, &large, &small, 1), 2u);
    EXPECT_NE(large, nullptr);
    EXPECT_NE(small, nullptr);
    if (large) DestroyIcon(large);
    if (small) DestroyIcon(small);
    // Confirms the changed icon and version resource still leave a package that unzips.
    ExpectUnzipsUnattended(package, "out");
}

}  // namespace
