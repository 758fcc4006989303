// AES packages through the real dialogs: our own at each strength, opened by
// other tools too, and archives of other tools as sources; the password
// typed into the prompt as a person would.
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"

namespace dialog_test {
namespace {

using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;

const std::string kPassword = "c0rrect horse";

class AesTest : public PackageTest {
protected:
    // Presses Unzip and types the password into the prompt; the main dialog.
    static DialogWindow StartUnzipWith(Program& program, const std::string& password) {
        DialogWindow dialog = program.WaitForDialog();
        dialog.Click(kUnzip);
        DialogWindow prompt = program.WaitForDialog(kPasswordTitle);
        prompt.SetItemText(kPasswordField, password);
        prompt.Click(IDOK);
        return dialog;
    }

    // Unzip with the password; the success box is closed and the program ends.
    void UnzipWith(const std::string& package, const std::string& password, int files) {
        Program program(package);
        DialogWindow dialog = StartUnzipWith(program, password);
        MessageBoxWindow done = program.WaitForMessageBox();
        ExpectBox(done, Text(21, std::to_string(files)));
        done.Press(IDOK);
        dialog.Click(kClose);
        EXPECT_EQ(program.WaitForExit(), 0u);
    }

    static void RunOnHost(const std::string& command) {
        driver::HostResult result = driver::RunHost(command);
        ASSERT_EQ(result.exitCode, 0) << command << "\n" << result.output;
    }

    // A small file (AE-2), a deflated one and one deflate cannot shrink (AE-1),
    // over two input blocks.
    const Files files_ = {{"small.txt", "tiny\r\n"},
                          {"sub/text.txt", std::string(9000, 't') + "\r\n"},
                          {"sub/noise.bin", Noise(70000, 3)}};
};

TEST_F(AesTest, OurPackagesExtractAtEachStrengthAndOpenInOtherTools) {
    std::string source = MakeSource("src", files_);
    for (const char* encryption : {"aes128", "aes192", "aes256"}) {
        SCOPED_TRACE(encryption);
        std::string name = std::string(encryption) + ".exe";
        std::string package = Build(name, {"--folder", out_, "--password", kPassword, "--encryption", encryption}, source);
        std::string unixPackage = driver::ShellQuote(driver::UnixPath(package));
        RunOnHost("7z t -bd -tzip -p" + driver::ShellQuote(kPassword) + " " + unixPackage + " >/dev/null");
        driver::HostResult checked = driver::RunHost(driver::ShellQuote(driver::BuilderPath()) + " check --password " +
                                                     driver::ShellQuote(kPassword) + " " + unixPackage);
        EXPECT_EQ(checked.exitCode, 0) << checked.output;
        EXPECT_NE(checked.output.find("AES-"), std::string::npos) << checked.output;
        UnzipWith(package, kPassword, 3);
        ExpectSameTree(source, out_);
        engine_test::RemoveTree(out_);
    }
    // bsdtar reads AES too, the default strength.
    std::string package = Build("default.exe", {"--folder", out_, "--password", kPassword}, source);
    std::string bsdtar = Scratch("bsdtar");
    CreateDirectoryA(bsdtar.c_str(), nullptr);
    RunOnHost("cd " + driver::ShellQuote(driver::UnixPath(bsdtar)) + " && bsdtar -x --passphrase " +
              driver::ShellQuote(kPassword) + " -f " + driver::ShellQuote(driver::UnixPath(package)));
    ExpectSameTree(source, bsdtar);
}

// Archives that 7-Zip and bsdtar encrypt, given to the builder as they are.
TEST_F(AesTest, ArchivesOfOtherToolsExtractWithTheRightPassword) {
    std::string source = MakeSource("src", files_);
    std::string sourceUnix = driver::ShellQuote(driver::UnixPath(source));
    const std::string password = driver::ShellQuote(kPassword);
    struct Case {
        const char* name;
        std::string command;  // run in the source folder, writes ../<name>.zip
    } cases[] = {
        {"7z-aes128", "7z a -bd -tzip -mem=AES128 -p" + password + " ../7z-aes128.zip . >/dev/null"},
        {"7z-aes256-stored", "7z a -bd -tzip -mx0 -mem=AES256 -p" + password + " ../7z-aes256-stored.zip . >/dev/null"},
        {"bsdtar-aes128", "bsdtar -a -c --options zip:encryption=aes128 --passphrase " + password + " -f ../bsdtar-aes128.zip ."},
        {"bsdtar-aes256", "bsdtar -a -c --options zip:encryption=aes256 --passphrase " + password + " -f ../bsdtar-aes256.zip ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOnHost("cd " + sourceUnix + " && " + c.command);
        std::string zip = Scratch(std::string(c.name) + ".zip");
        // Verified with the password before the package is written.
        std::string package = Build(std::string(c.name) + ".exe", {"--folder", out_, "--password", kPassword}, zip);
        UnzipWith(package, kPassword, 3);
        ExpectSameTree(source, out_);
        engine_test::RemoveTree(out_);
    }
}

// Where the system lacks CNG (before Windows 7; here Wine's bcrypt.dll is
// switched off for the package by a per-program override): the first AES
// entry to be written ends the run with a clear message, and nothing of it
// is left.
TEST_F(AesTest, WithoutTheSystemsCryptographyAClearMessage) {
    std::string package = Build("nocng.exe", {"--folder", out_, "--password", kPassword}, MakeSource("src", files_));
    // Wine reads the override when the program loads the library.
    struct Override {
        const char* key = "Software\\Wine\\AppDefaults\\nocng.exe\\DllOverrides";
        Override() {
            HKEY opened;
            if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) == ERROR_SUCCESS) {
                RegSetValueExA(opened, "bcrypt", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
                RegCloseKey(opened);
            }
        }
        ~Override() { RegDeleteKeyA(HKEY_CURRENT_USER, key); }
    } override;
    Program program(package);
    StartUnzipWith(program, kPassword);
    MessageBoxWindow refusal = program.WaitForMessageBox();
    ExpectBox(refusal, "This package holds AES-encrypted files, which need Windows 7 or later.", driver::BoxIcon::Error);
    refusal.Press(IDOK);
    EXPECT_EQ(program.WaitForExit(), 1u);
    EXPECT_FALSE(engine_test::Exists(Out("small.txt")));
}

}  // namespace
}  // namespace dialog_test
