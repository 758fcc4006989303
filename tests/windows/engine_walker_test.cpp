// The archive walker on hand-made single archives: which records it reads,
// which it passes over, and the one message and code each malformation ends in.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "extract/state.h"
#include "startup/state.h"
#include "tests/common/engine_fixture.h"

namespace engine_test {
namespace {

// Shared by several malformations: the spanning marker, an unknown signature, and an encryption
// header longer than its entry's data.
const std::string kInvalidHeader = "Invalid ZIP header.  Possible cause: file transfer error.";
const std::string kNameTooLong =
    "Zip contains filenames longer than are allowed by\nWindows. Vellox Self-Extractor cannot process this\nZip file.";

// Stored entry with the default method; it is the second file in most cases, so an error ending
// the walk can be seen by whether a.txt exists.
ZipEntry Alpha() {
    ZipEntry entry;
    entry.name = "a.txt";
    entry.content = "alpha";
    return entry;
}

// Method 8 (deflate) with 5000 bytes, under "sub/", so a successful walk also lists the folder
// "sub\" that the file's path needs.
ZipEntry Beta() {
    ZipEntry entry;
    entry.name = "sub/b.txt";
    entry.content = Pattern(5000, 2);
    entry.method = 8;
    return entry;
}

// Sets only the name, so it also serves as a bare file entry (m.txt, c.txt, secret.txt) that the
// caller then fills in.
ZipEntry Folder(const std::string& name) {
    ZipEntry entry;
    entry.name = name;
    return entry;
}

ZipEntry WithFlags(ZipEntry entry, uint16_t flags) {
    entry.flags = flags;
    return entry;
}

// substr clamps, so a length beyond the end returns the whole string.
std::string Cut(const std::string& bytes, size_t length) {
    return bytes.substr(0, length);
}

// One row of the walker table: the archive is built lazily so each case gets fresh bytes, code is
// RunEngine's return value, and files is the expected listing of the output folder.
struct WalkerCase {
    const char* label;
    std::function<std::string()> archive;
    int code;
    std::string message;  // the one box shown; empty: none
    std::vector<std::string> files;
};

// Built once on first call and kept in a function-local static for every later call.
const std::vector<WalkerCase>& WalkerCases() {
    static const std::vector<WalkerCase> cases = {
        {"local entries, central directory, end record and its comment; nothing after it is read",
         [] { return Archive({Alpha(), Beta()}, "a comment") + "junk after the end record"; }, 0, "",
         {"a.txt", "sub\\", "sub\\b.txt"}},
        {"an extra field is passed over",
         [] {
             ZipEntry entry = Alpha();
             // A made-up extra field of 9 bytes; only its length matters, since the walker is
             // expected to skip it unread.
             entry.extra = std::string("\x55\x54\x05\x00\x01\x02\x03\x04\x05", 9);
             return Archive({entry, Beta()});
         },
         0, "", {"a.txt", "sub\\", "sub\\b.txt"}},
        {"the spanning marker in a single archive",
         [] { return Signature(ZIP_SPANNED_MARKER) + Archive({Alpha()}); }, 2, kInvalidHeader, {}},
        {"an unknown signature after an entry",
         [] { return LocalRecord(Alpha()) + "PK\x09\x09" + LocalRecord(Beta()); }, 2, kInvalidHeader,
         {"a.txt"}},
        {"PK00 is ignored", [] { return Signature(ZIP_SINGLE_SEGMENT_SIGNATURE) + Archive({Alpha()}); }, 0, "", {"a.txt"}},
        {"a central entry's name of 201 characters",
         [] {
             ZipEntry longName = Alpha();
             longName.name = std::string(201, 'c');
             std::string local = LocalRecord(Alpha());
             std::string central = CentralRecord(longName, 0);
             // The end record counts one entry and places the central directory straight after the
             // single local record, so only the central name is too long.
             return local + central + EndRecord(1, static_cast<uint32_t>(central.size()),
                                                static_cast<uint32_t>(local.size()));
         },
         2, kNameTooLong, {"a.txt"}},
        {"a folder entry with sizes 0/2 passes over its 2 bytes",
         [] {
             ZipEntry folder = Folder("d/");
             folder.method = 8;
             // Two bytes of compressed data with an uncompressed size of 0; the walk must skip
             // them by the compressed size rather than treat the entry as empty.
             folder.data = std::string("\x03\x00", 2);
             return Archive({folder, Alpha()});
         },
         0, "", {"a.txt", "d\\"}},
        {"a folder entry with sizes 0/0 passes over nothing",
         [] { return Archive({Folder("d/e/"), Alpha()}); }, 0, "", {"a.txt", "d\\", "d\\e\\"}},
        {"a folder entry whose uncompressed size is not 0 has its data passed over",
         [] {
             ZipEntry folder = Folder("d\\");
             // The folder's data begins with a local signature, so a walker that scanned for
             // signatures instead of skipping by size would misread it.
             folder.content = Signature(ZIP_LOCAL_SIGNATURE) + " looks like a record";
             return Archive({folder, Alpha()});
         },
         0, "", {"a.txt", "d\\"}},
        {"a data descriptor after a file entry is passed over",
         [] { return Archive({WithFlags(Alpha(), 8), Beta()}); }, 0, "", {"a.txt", "sub\\", "sub\\b.txt"}},
        {"a data descriptor after a deflated entry is passed over",
         [] { return Archive({WithFlags(Beta(), 8), Alpha()}); }, 0, "", {"a.txt", "sub\\", "sub\\b.txt"}},
        {"a data descriptor after a folder entry is passed over",
         [] { return Archive({WithFlags(Folder("d/"), 8), Alpha()}); }, 0, "", {"a.txt", "d\\"}},
        {"an unknown method without data gives an empty file",
         [] {
             ZipEntry entry = Folder("m.txt");
             entry.method = 14;  // LZMA; 99 names AES, whose field it would lack
             return Archive({entry, Alpha()});
         },
         0, "", {"a.txt", "m.txt"}},
        {"a local header cut short", [] { return LocalRecord(Alpha()) + Cut(LocalRecord(Beta()), 14); }, 2,
         "read 4", {"a.txt"}},
        {"an entry name cut short", [] { return LocalRecord(Alpha()) + Cut(LocalRecord(Beta()), 33); }, 2,
         "read 1", {"a.txt"}},
        {"entry data cut short: the file is created, nothing is written",
         [] {
             ZipEntry entry = Folder("c.txt");
             entry.content = Pattern(100, 3);
             // 30 bytes of fixed local header, 5 for "c.txt" and 50 of the 100 content bytes: the
             // read of the data fails after the file is opened.
             return Cut(LocalRecord(entry), 30 + 5 + 50);
         },
         2, "read 2", {"c.txt"}},
        {"a central entry cut short",
         [] { return LocalRecord(Alpha()) + Cut(CentralRecord(Alpha(), 0), 20); }, 2, "read 6", {"a.txt"}},
        {"the end record cut short",
         [] {
             std::string archive = Archive({Alpha()});
             // The archive has no comment, so dropping 10 bytes leaves 12 of the 22-byte end
             // record.
             return Cut(archive, archive.size() - 10);
         },
         2, "read 7", {"a.txt"}},
        {"no end record", [] { return LocalRecord(Alpha()); }, 2, "read 9", {"a.txt"}},
        {"a signature cut short", [] { return LocalRecord(Alpha()) + "PK"; }, 2, "read 9", {"a.txt"}},
        {"an empty file", [] { return std::string(); }, 2, "read 9", {}},
    };
    return cases;
}

class EngineWalker : public EngineTest {};

TEST_F(EngineWalker, RecordsAndMalformationsOfASingleArchive) {
    for (const WalkerCase& c : WalkerCases()) {
        SCOPED_TRACE(c.label);
        // Cleared per case so the listing reflects only this archive.
        RemoveTree(out_);
        bool fails = !c.message.empty();
        // A failing case is expected to show exactly one box, so one IDOK is queued to dismiss it;
        // a passing case queues none.
        RunResult result = Extract(c.archive(), fails ? std::vector<int>{IDOK} : std::vector<int>{});
        EXPECT_EQ(result.code, c.code);
        std::string expected = c.message;
        // A message of the form "read N" stands for ReadErrorText with that number, e.g. "read 9"
        // becomes ReadErrorText(archivePath_, 9).
        if (expected.compare(0, 5, "read ") == 0) {
            expected = ReadErrorText(archivePath_, std::stoi(expected.substr(5)));
        }
        if (fails) {
            ASSERT_EQ(result.boxes.size(), 1u);
            EXPECT_EQ(result.boxes[0].text, expected);
            EXPECT_EQ(result.boxes[0].caption, "Vellox Self-Extractor");
            EXPECT_EQ(result.boxes[0].icon, driver::BoxIcon::Error);
        } else {
            EXPECT_TRUE(result.boxes.empty());
        }
        EXPECT_EQ(ListTree(out_), c.files);
        // Whether the walk succeeds or fails, the output handle must be closed and the extracting
        // flag cleared afterwards.
        EXPECT_EQ(extractState.outputFile, HFILE_ERROR);
        EXPECT_EQ(extractState.extracting, 0);
    }
}

TEST_F(EngineWalker, ContentOfTheExtractedFiles) {
    ZipEntry folder = Folder("d/");
    folder.method = 8;
    folder.data = std::string("\x03\x00", 2);
    // Combines a skipped folder with data, a data descriptor after a deflated entry, and an
    // archive comment, then checks the bytes rather than only the names.
    RunResult result = Extract(Archive({folder, WithFlags(Beta(), 8), Alpha()}, "comment"));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(ReadBytes(OutPath("a.txt")), "alpha");
    EXPECT_EQ(ReadBytes(OutPath("sub\\b.txt")), Beta().content);
    // Only the two files are counted; the folders "d\" and "sub\" are not.
    EXPECT_EQ(extractState.filesExtracted, 2u);
}

TEST_F(EngineWalker, ArchiveBehindAPrefixStartsAtItsOffset) {
    // The prefix is 2 + 998 + 4 = 1004 bytes and ends in an unknown signature, so starting
    // anywhere before the given offset would fail with the invalid-header box.
    std::string prefix = "MZ" + Pattern(998, 4) + "PK\x09\x09";  // the walker never reads it
    RunResult result = Extract(prefix + Archive({Alpha()}), {}, 1, static_cast<uint32_t>(prefix.size()));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(ReadBytes(OutPath("a.txt")), "alpha");
}

TEST_F(EngineWalker, NamesOf200CharactersPassAnd201Fail) {
    // The output root is kept short so a 200-character entry name still fits in a Windows path.
    out_ = "C:\\vellox-names";  // short enough that 200 characters fit a path
    RemoveTree(out_);
    ZipEntry longest = Alpha();
    // 2 + 194 + 4 = 200 characters, the longest name accepted.
    longest.name = "n/" + std::string(194, 'n') + ".txt";
    ASSERT_EQ(longest.name.size(), 200u);
    RunResult result = Extract(Archive({longest}));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(ReadBytes(out_ + "\\n\\" + std::string(194, 'n') + ".txt"), "alpha");

    RemoveTree(out_);
    ZipEntry tooLong = longest;
    tooLong.name += "x";
    // a.txt comes first, so it is extracted before the 201-character name stops the run.
    result = Extract(Archive({Alpha(), tooLong}), {IDOK});
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, kNameTooLong);
    EXPECT_EQ(ListTree(out_), std::vector<std::string>{"a.txt"});
    RemoveTree(out_);
}

TEST_F(EngineWalker, SecondRunPositionsTheArchiveAgain) {
    RunResult first = Extract(Archive({Alpha(), Beta()}, "comment"));
    ASSERT_EQ(first.code, 0);
    // Deleting one output shows that the second run really extracts again instead of reusing the
    // first run's state.
    DeleteFileA(OutPath("a.txt").c_str());
    RunResult second = RunAgain();
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(extractState.filesExtracted, 2u);
    EXPECT_EQ(ReadBytes(OutPath("a.txt")), "alpha");
    EXPECT_EQ(ReadBytes(OutPath("sub\\b.txt")), Beta().content);

    // Every target exists now: each goes through the overwrite question.
    RunResult third = RunAgain({IDNO, IDYES}, 0);
    EXPECT_EQ(third.code, 0);
    ASSERT_EQ(third.boxes.size(), 2u);
    EXPECT_EQ(third.boxes[0].text, "File " + OutPath("a.txt") + " already exists.  Overwrite file?");
    EXPECT_EQ(third.boxes[1].text, "File " + OutPath("sub\\b.txt") + " already exists.  Overwrite file?");
    EXPECT_EQ(extractState.filesExtracted, 1u);
}

TEST_F(EngineWalker, AnOffsetTheFileCannotSeekToIsAnIoError) {
    // An offset far past this small file's end; the seek is expected to fail with the I/O error
    // box.
    RunResult result = Extract(Archive({Alpha()}), {IDOK}, 1, 0x80000000u);
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, "I/O error on file.  Possible cause: file transfer error.");
}

// Encrypted entries: the password check between the overwrite decision and
// the output.
struct PasswordCase {
    const char* label;
    const char* entered;  // none: no password was entered
    uint16_t flags;
    unsigned char checkByte;
    int code;
    std::string message;
};

TEST_F(EngineWalker, PasswordCheckOfEncryptedEntries) {
    const std::string content = Pattern(3000, 5);
    const uint32_t crc = Crc32Of(content);
    // The time's high byte, 0x9C, is the check byte when flag bit 3 is set; otherwise the CRC's
    // high byte is used.
    const uint16_t time = 0x9C21;
    const std::vector<PasswordCase> cases = {
        {"no password entered", nullptr, 1, static_cast<unsigned char>(crc >> 24), 2, "No password specified"},
        {"the wrong password", "wrong", 1, static_cast<unsigned char>(crc >> 24), 2,
         "Incorrect password specified"},
        {"the right password, check byte from the CRC", "secret", 1, static_cast<unsigned char>(crc >> 24), 0,
         ""},
        {"the right password, check byte from the time (bit 3)", "secret", 9,
         static_cast<unsigned char>(time >> 8), 0, ""},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTree(out_);
        ZipEntry entry = Folder("secret.txt");
        entry.content = content;
        entry.flags = c.flags;
        entry.time = time;
        // The data is always encrypted with "secret"; only the entered password and the check byte
        // vary.
        entry.data = Encrypt(content, "secret", c.checkByte);
        WriteArchive(Archive({entry, Alpha()}));
        ASSERT_EQ(OpenPackage(archivePath_), 0);
        // enteredPassword is a plain char pointer, hence the cast; nullptr stands for no password
        // at all.
        enteredPassword = const_cast<char*>(c.entered);
        driver::BoxAnswerer answerer(c.message.empty() ? std::vector<int>{} : std::vector<int>{IDOK});
        int code = RunEngine(out_, 1);
        std::vector<driver::MessageBoxWindow> boxes = answerer.Finish();
        EXPECT_EQ(code, c.code);
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(ReadBytes(OutPath("secret.txt")), content);
            EXPECT_EQ(ReadBytes(OutPath("a.txt")), "alpha");
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.message);
            // The encrypted entry comes first, so a password failure stops the walk before a.txt
            // is written and leaves the folder empty.
            EXPECT_EQ(ListTree(out_), std::vector<std::string>{});
        }
    }
}

TEST_F(EngineWalker, EncryptionHeaderCutShortOrMissing) {
    ZipEntry cut = Folder("secret.txt");
    cut.content = "x";
    cut.flags = 1;
    // Five bytes of the encryption header, while the stated compressed size of 20 promises more
    // than the truncated archive holds.
    cut.data = Encrypt("", "secret", 0).substr(0, 5);
    cut.compressedSize = 20;
    WriteArchive(LocalRecord(cut));
    ASSERT_EQ(OpenPackage(archivePath_), 0);
    enteredPassword = const_cast<char*>("secret");
    {
        driver::BoxAnswerer answerer({IDOK});
        EXPECT_EQ(RunEngine(out_, 1), 2);
        std::vector<driver::MessageBoxWindow> boxes = answerer.Finish();
        ASSERT_EQ(boxes.size(), 1u);
        // Reading the header runs past the end of the file, which gives read error 14 rather than
        // the invalid-header box.
        EXPECT_EQ(boxes[0].text, ReadErrorText(archivePath_, 14));
    }

    ZipEntry tooShort = cut;
    // With the size taken from the 5 data bytes, the entry is shorter than the 12-byte encryption
    // header, which is reported as an invalid header.
    tooShort.compressedSize.reset();  // 5 bytes: less than its own encryption header
    WriteArchive(Archive({tooShort}));
    ASSERT_EQ(OpenPackage(archivePath_), 0);
    enteredPassword = const_cast<char*>("secret");
    driver::BoxAnswerer answerer({IDOK});
    EXPECT_EQ(RunEngine(out_, 1), 2);
    std::vector<driver::MessageBoxWindow> boxes = answerer.Finish();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kInvalidHeader);
}

}  // namespace
}  // namespace engine_test
