// Traditionally encrypted packages from the tools people use, through the
// real dialogs: the password prompt, the check byte, and what a wrong
// password that passes the check byte leads to.
#include <algorithm>
#include <string>
#include <vector>

#include "format/zip_cipher.h"
#include "format/zip_parse.h"
#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"

namespace dialog_test {
namespace {

using driver::BoxIcon;
using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;

const std::string kPassword = "Tr0ub4dor&3";

// The last byte of the encryption header, decrypted under `password` by the
// tests' own cipher, not the program's.
unsigned char CheckByteUnder(const std::string& password, const std::string& header) {
    return static_cast<unsigned char>(engine_test::Decrypt(header, password).back());
}

// The encryption headers of a package's encrypted entries, walking its
// local records from the first as the program does.
std::vector<std::string> EncryptionHeaders(const std::string& package) {
    std::string bytes = engine_test::ReadBytes(package);
    std::vector<std::string> headers;
    size_t at = bytes.find(std::string(1, ZIP_SIGNATURE_LEAD) + ZIP_LOCAL_TAIL);
    while (at < bytes.size()) {
        ZipRecord record = ReadZipRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + at, bytes.size() - at);
        if (record.kind != ZIP_RECORD_LOCAL || record.cut) break;
        if (record.local.flags & ZIP_FLAG_ENCRYPTED) {
            headers.push_back(bytes.substr(at + record.local.HeaderLength(), ZIP_ENCRYPTION_HEADER_SIZE));
        }
        at += record.length;
    }
    return headers;
}

// A wrong password that fails the check byte of every one of `headers`: for
// any one entry, one wrong password in 256 passes it and ends in the CRC
// message instead, which the next test shows.
std::string WrongPassword(const std::vector<std::string>& headers) {
    for (int i = 0;; ++i) {
        std::string candidate = kPassword + "x" + std::to_string(i);
        if (std::none_of(headers.begin(), headers.end(), [&](const std::string& header) {
                return CheckByteUnder(candidate, header) == CheckByteUnder(kPassword, header);
            })) {
            return candidate;
        }
    }
}

class EncryptionTest : public PackageTest {
protected:
    // Unzip, the prompt, the password; returns the box that follows.
    static MessageBoxWindow UnzipWith(const Program& program, const DialogWindow& dialog,
                                      const std::string& password) {
        dialog.Click(kUnzip);
        DialogWindow prompt = program.WaitForDialog(kPasswordTitle);
        prompt.SetItemText(kPasswordField, password);
        prompt.Click(IDOK);
        return program.WaitForMessageBox();
    }
};

// Archives encrypted by Info-ZIP zip and by 7-Zip, stored and deflated.
TEST_F(EncryptionTest, ArchivesOfOtherToolsExtractWithTheRightPassword) {
    const Files files = {{"plain.txt", "Plain text, plain text, plain text.\r\n"},
                         {"sub/noise.bin", Noise(7000, 3)},
                         {"sub/text.txt", std::string(9000, 't') + "\r\n"}};
    std::string source = MakeSource("src", files);
    std::string sourceUnix = driver::UnixPath(source);
    const std::string password = driver::ShellQuote(kPassword);
    struct Case {
        const char* name;
        std::string command;  // run in the source folder, writes ../<name>.zip
    } cases[] = {
        {"zip-stored", "zip -q -r -0 -P " + password + " ../zip-stored.zip ."},
        {"zip-deflated", "zip -q -r -9 -P " + password + " ../zip-deflated.zip ."},
        {"7z-stored", "7z a -bd -tzip -mx0 -mem=ZipCrypto -p" + password + " ../7z-stored.zip . >/dev/null"},
        {"7z-deflated", "7z a -bd -tzip -mx9 -mem=ZipCrypto -p" + password + " ../7z-deflated.zip . >/dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver::HostResult zipped = driver::RunHost("cd " + driver::ShellQuote(sourceUnix) + " && " + c.command);
        ASSERT_EQ(zipped.exitCode, 0) << zipped.output;
        std::string out = Scratch(std::string("out-") + c.name);
        std::string package = Build(std::string(c.name) + ".exe", {"--folder", out}, Scratch(std::string(c.name) + ".zip"));

        std::vector<std::string> headers = EncryptionHeaders(package);
        ASSERT_EQ(headers.size(), 3u);
        Program wrong(package);
        MessageBoxWindow refusal = UnzipWith(wrong, wrong.WaitForDialog(), WrongPassword(headers));
        ExpectBox(refusal, Text(6), BoxIcon::Error);
        refusal.Press(IDOK);
        EXPECT_EQ(wrong.WaitForExit(), 1u);
        engine_test::RemoveTree(out);

        Program right(package);
        DialogWindow dialog = right.WaitForDialog();
        MessageBoxWindow done = UnzipWith(right, dialog, kPassword);
        ExpectBox(done, Text(21, "3"));
        done.Press(IDOK);
        dialog.Click(kClose);
        EXPECT_EQ(right.WaitForExit(), 0u);
        ExpectSameTree(source, out);
    }
}

// One wrong password in 256 passes the check byte: the entry then decrypts
// to other bytes, and the CRC check names it. A stored entry's file holds
// exactly its data less the 12-byte header.
TEST_F(EncryptionTest, WrongPasswordThatPassesTheCheckByteEndsInTheCrcMessage) {
    const std::string content = Noise(3000, 11);  // deflate cannot shrink it: stored
    std::string package = Build("lucky.exe", {"--folder", out_, "--password", kPassword, "--encryption", "zipcrypto"},
                                MakeSource("src", {{"secret.bin", content}}));
    std::string bytes = engine_test::ReadBytes(package);
    size_t local = bytes.find(std::string(1, ZIP_SIGNATURE_LEAD) + ZIP_LOCAL_TAIL);
    ASSERT_NE(local, std::string::npos);
    ZipLocalFields fields;
    ASSERT_TRUE(ParseZipLocalHeader(reinterpret_cast<const uint8_t*>(bytes.data()) + local, bytes.size() - local, &fields));
    ASSERT_EQ(fields.flags & ZIP_FLAG_ENCRYPTED, ZIP_FLAG_ENCRYPTED);
    ASSERT_EQ(fields.method, ZIP_METHOD_STORED);
    EXPECT_EQ(fields.compressedSize, content.size() + ZIP_ENCRYPTION_HEADER_SIZE);
    std::string header = bytes.substr(local + fields.HeaderLength(), ZIP_ENCRYPTION_HEADER_SIZE);
    unsigned char expected = CheckByteUnder(kPassword, header);

    std::string lucky;
    for (int i = 0; i < 100000 && lucky.empty(); ++i) {
        std::string candidate = "guess" + std::to_string(i);
        if (CheckByteUnder(candidate, header) == expected) lucky = candidate;
    }
    ASSERT_FALSE(lucky.empty());

    Program program(package);
    MessageBoxWindow box = UnzipWith(program, program.WaitForDialog(), lucky);
    EXPECT_EQ(box.text.rfind("ZIP damaged: file " + Out("secret.bin") + ": Bad CRC ", 0), 0u) << box.text;
    EXPECT_EQ(box.icon, BoxIcon::Error);
    box.Press(IDOK);
    EXPECT_EQ(program.WaitForExit(), 1u);
    EXPECT_EQ(engine_test::ReadBytes(Out("secret.bin")).size(), content.size());
    engine_test::RemoveTree(out_);

    Program right(package);
    DialogWindow dialog = right.WaitForDialog();
    MessageBoxWindow done = UnzipWith(right, dialog, kPassword);
    ExpectBox(done, Text(21, "1"));
    done.Press(IDOK);
    dialog.Click(kClose);
    EXPECT_EQ(right.WaitForExit(), 0u);
    EXPECT_EQ(engine_test::ReadBytes(Out("secret.bin")), content);
}

// The ask-password flag asks before the first run even when nothing is
// encrypted; a later Unzip asks only when the last entry read was encrypted.
TEST_F(EncryptionTest, AskPasswordAsksOnceWhenNothingIsEncrypted) {
    Program program(SamplePackage("asked.exe", {"--folder", out_, "--ask-password", "--overwrite"}));
    DialogWindow dialog = program.WaitForDialog();
    MessageBoxWindow done = UnzipWith(program, dialog, "anything");
    ExpectBox(done, Text(21, "3"));
    done.Press(IDOK);
    ASSERT_TRUE(WaitUntilEnabled(dialog, kUnzip));
    dialog.Click(kUnzip);
    MessageBoxWindow again = program.WaitForMessageBox();  // no prompt this time
    ExpectBox(again, Text(21, "3"));
    again.Press(IDOK);
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
}

}  // namespace
}  // namespace dialog_test
