// The extraction engine on Linux under AddressSanitizer and
// UndefinedBehaviorSanitizer: good archives of every shape, the hostile
// corpus that the Windows tests also run through the real program, the
// existing file that must survive every failure, allocations made to fail,
// and every fuzzing fixture.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "extract/progress.h"
#include "extract/state.h"
#include "fuzz_run.h"
#include "harness/engine_session.h"
#include "native_fixture.h"
#include "startup/abort.h"
#include "startup/header.h"
#include "startup/state.h"
#include "tests/common/hostile_cases.h"
#include "tests/common/zip_records.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/state.h"

namespace native_test {
namespace {

using engine_test::Archive;
using engine_test::Crc32Of;
using engine_test::Deflate;
using engine_test::Encrypt;
using engine_test::Entry;
using engine_test::Pattern;
using engine_test::ZipEntry;

// Every error box the engine shows is expected to carry this caption.
const char kTitle[] = "Vellox Self-Extractor";

class NativeEngine : public NativeEngineTest {};

// Puts a folder, an empty file and, for sizes from 1 byte past 300000, a stored, a deflated and an
// encrypted deflated entry into one archive with a comment, and extracts it with the password.
TEST_F(NativeEngine, ArchivesOfEveryShapeAreExtractedWhole) {
    std::vector<ZipEntry> entries = {Entry("docs/", ""), Entry("empty.txt", "")};
    for (size_t size : {1u, 2047u, 2048u, 2049u, 70000u, 300000u}) {
        std::string content = Pattern(size, static_cast<uint32_t>(size));
        entries.push_back(Entry("stored/" + std::to_string(size), content));
        entries.push_back(Entry("deflated/" + std::to_string(size), content, 8, 8));
        ZipEntry secret = Entry("secret/" + std::to_string(size), content, 8, 1);
        // The encryption header's check byte is the high byte of the CRC-32, which the password
        // check compares against.
        secret.data = Encrypt(Deflate(content), fuzz_run::kPassword, static_cast<unsigned char>(Crc32Of(content) >> 24));
        entries.push_back(secret);
    }
    RunResult result = Extract(Archive(entries, "comment"), {}, 1, fuzz_run::kPassword);
    ASSERT_EQ(result.code, 0);
    EXPECT_TRUE(result.boxes.empty());
    // The folder entry is not counted as a file, hence one fewer than the entries.
    EXPECT_EQ(extractState.filesExtracted, entries.size() - 1);
    for (const ZipEntry& entry : entries) {
        // docs/ is the only folder entry, so only its existence is checked.
        if (entry.name.back() == '/') {
            EXPECT_TRUE(Exists(std::string(kOut) + "\\docs")) << entry.name;
            continue;
        }
        std::string path = std::string(kOut) + "\\" + entry.name;
        // The layer takes Windows paths, so entry names are turned to backslashes.
        std::replace(path.begin(), path.end(), '/', '\\');
        EXPECT_EQ(ReadBytes(path), entry.content) << entry.name;
    }
    struct stat status;
    ASSERT_EQ(stat(Unix(std::string(kOut) + "\\empty.txt").c_str(), &status), 0);
    // 2025-07-15 11:17:22, the layer's local time being UTC.
    EXPECT_EQ(status.st_mtime, 1752578242);
}

// What a run tells the dialog: the entry in the status line while the meter
// is hidden, the meter's position every 64 KiB once it shows, and the wait
// cursor until the run is over.
TEST_F(NativeEngine, TheRunReportsToTheDialog) {
    // Made-up handles, only compared for identity, never used as real cursors.
    HCURSOR wait = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0xC1));
    HCURSOR arrow = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0xC2));
    waitCursor = wait;
    arrowCursor = arrow;
    const std::string content = Pattern(200 * 1024, 7);
    for (int shown : {0, 1}) {
        SCOPED_TRACE(shown);
        engine_session::ResetEngine();
        WriteBytes(kPackage, Archive({Entry("data.bin", content)}));
        // The total given is the content size, so the meter's scale is 204800 bytes.
        ASSERT_EQ(engine_session::OpenPackage(kPackage, 0, static_cast<uint32_t>(content.size())), 0);
        meterShown = shown;
        // Drains the calls made while opening, so only the run's calls are seen.
        layer::TakeItemCalls();
        EXPECT_EQ(engine_session::RunEngine(kOut, 1), 0);
        // Whatever the run showed, it ends on the arrow cursor.
        EXPECT_EQ(layer::CurrentCursor(), arrow);
        std::vector<std::pair<UINT, WPARAM>> meter;
        std::vector<std::string> status;
        for (const layer::ItemCall& call : layer::TakeItemCalls()) {
            if (call.item == ITEM_METER && call.message == METER_SETPOS) meter.push_back({call.message, call.wParam});
            if (call.item == ITEM_STATUS && call.message == 0) status.push_back(call.text);
        }
        if (shown) {
            // At 65536, 131072 and 196608 bytes of 204800 the shares are 32, 64 and 96; the run
            // ends before a fourth 64 KiB step.
            const std::vector<std::pair<UINT, WPARAM>> expected = {
                {METER_SETPOS, 32}, {METER_SETPOS, 64}, {METER_SETPOS, 96}};
            EXPECT_EQ(meter, expected);
            EXPECT_TRUE(status.empty());
        } else {
            EXPECT_TRUE(meter.empty());
            EXPECT_EQ(status, std::vector<std::string>{"Unzipping data.bin"});
        }
    }
    // Global cursors are cleared so later tests do not meet the fake handles.
    waitCursor = nullptr;
    arrowCursor = nullptr;
}

// The meter's position is the share written in hundredths, rounded down and
// not limited to 100, at every size a package can declare.
TEST_F(NativeEngine, TheMeterShowsTheShareWrittenRoundedDown) {
    // The cases cover a zero total, exact and non-exact divisions, totals near 2^32 and a done
    // count above the total.
    struct Case {
        uint32_t done;
        uint32_t total;
        WPARAM position;
    } cases[] = {
        {0, 0, 100},  // an empty package is done from the start
        {65536, 204800, 32},
        {1, 3, 33},
        {2, 3, 66},
        {3999999999u, 4000000000u, 99},
        {4000000000u, 4000000000u, 100},
        {4294967295u, 4294967295u, 100},
        {4294967295u, 2147483648u, 199},
        {4294967295u, 1, static_cast<uint32_t>(4294967295ull * 100)},  // kept to 32 bits
        {123456789, 987654321, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        // The state is set directly, with no run, so only the meter call is tested.
        extractState.bytesDone = c.done;
        sfxHeader.totalSize = c.total;
        layer::TakeItemCalls();
        SetMeterToProgress();
        std::vector<layer::ItemCall> calls = layer::TakeItemCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].message, static_cast<UINT>(METER_SETPOS));
        EXPECT_EQ(calls[0].wParam, c.position);
    }
}

// The hostile corpus, case by case, as the program meets it.
class NativeHostile : public NativeEngineTest {
protected:
    hostile::Places Places() const { return {kOut, kPackage}; }

    // Runs each case on a fresh C: tree holding a kept file. It checks the exit code and the
    // single error box, the full listing of C:\, each file's bytes, and the recorded changes.
    void RunCases(const std::vector<hostile::Case>& cases) {
        for (const hostile::Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The whole tree is removed so one case leaves nothing for the next.
            fuzz_run::RemoveTree(root_);
            mkdir(root_.c_str(), 0777);
            mkdir(Unix(kOut).c_str(), 0777);
            const std::string kept = std::string(kOut) + "\\" + hostile::kKeptName;
            WriteBytes(kept, hostile::kKeptContent);
            // Drains the change for the kept file's own write so it is not charged to the run.
            layer::TakeChanges();

            RunResult result = Extract(c.archive, {}, 1, c.password);

            // An empty message means the case expects the run to succeed.
            EXPECT_EQ(result.code, c.message.empty() ? ABORT_NONE : ABORT_FAILED);
            ASSERT_EQ(result.boxes.size(), c.message.empty() ? 0u : 1u);
            if (!c.message.empty()) {
                EXPECT_EQ(result.boxes[0].text, c.message);
                EXPECT_EQ(result.boxes[0].caption, kTitle);
                EXPECT_EQ(result.boxes[0].type, static_cast<UINT>(MB_ICONERROR));
            }
            std::vector<std::string> expected = {"out\\", "package.zip"};
            std::vector<hostile::File> files = c.files;
            bool keptListed = std::any_of(files.begin(), files.end(),
                                          [](const hostile::File& f) { return f.name == hostile::kKeptName; });
            // The kept file must survive untouched unless the case lists it with its own expected
            // content.
            if (!keptListed) files.push_back({hostile::kKeptName, hostile::kKeptContent});
            for (const hostile::File& file : files) {
                expected.push_back("out\\" + file.name);
                // Names ending in a backslash are folders: they are only listed, not read.
                if (file.name.back() != '\\') {
                    EXPECT_EQ(ReadBytes(std::string(kOut) + "\\" + file.name), file.content) << file.name;
                }
            }
            // Sorted so that it can be compared with ListTree's result.
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(ListTree("C:\\"), expected);
            // An empty string means CheckChanges found nothing outside what is allowed.
            EXPECT_EQ(fuzz_run::CheckChanges(layer::TakeChanges(), kOut, {kept}), "");
        }
    }
};

// Each test runs one family of the shared hostile cases against this build.
TEST_F(NativeHostile, UnsafeNames) { RunCases(hostile::UnsafeNameCases(Places())); }
TEST_F(NativeHostile, UnsafeUtf8Names) { RunCases(hostile::UnsafeUtf8NameCases(Places())); }
TEST_F(NativeHostile, Collisions) { RunCases(hostile::CollisionCases(Places())); }
TEST_F(NativeHostile, LyingHeaders) { RunCases(hostile::HeaderLieCases(Places())); }
TEST_F(NativeHostile, Truncations) { RunCases(hostile::TruncationCases(Places())); }
TEST_F(NativeHostile, DataDescriptors) { RunCases(hostile::DescriptorCases(Places())); }
TEST_F(NativeHostile, DeflateErrors) { RunCases(hostile::InflateCases(Places())); }
TEST_F(NativeHostile, DeflateBomb) { RunCases(hostile::BombCases(Places())); }
TEST_F(NativeHostile, UnsupportedMethods) { RunCases(hostile::MethodCases(Places())); }
TEST_F(NativeHostile, Encryption) { RunCases(hostile::EncryptionCases(Places())); }
TEST_F(NativeHostile, AesEncryption) { RunCases(hostile::AesCases(Places())); }
TEST_F(NativeHostile, OddArchives) { RunCases(hostile::OddArchiveCases(Places())); }

// An existing file is replaced only by an entry that checked out: every
// failure, whatever its cause, leaves it byte for byte and takes the
// temporary file with it.
class NativeReplace : public NativeEngineTest {
protected:
    const std::string target_ = std::string(kOut) + "\\data.bin";
    // The two versions differ in size and content, so a partial or mixed write would show.
    const std::string older_ = Pattern(5000, 1);
    const std::string newer_ = Pattern(9000, 2);

    // Writes the older file and drains that write, so only the run's changes are checked.
    void PlaceOlder() {
        mkdir(Unix(kOut).c_str(), 0777);
        WriteBytes(target_, older_);
        layer::TakeChanges();
    }

    // Besides the bytes, the listing proves no temporary file was left beside the target.
    void ExpectOlderAlone() {
        EXPECT_EQ(ReadBytes(target_), older_);
        EXPECT_EQ(ListTree(kOut), std::vector<std::string>{"data.bin"});
        EXPECT_EQ(fuzz_run::CheckChanges(layer::TakeChanges(), kOut, {target_}), "");
    }
};

TEST_F(NativeReplace, AGoodEntryReplacesTheFileWholeAndStampsIt) {
    PlaceOlder();
    RunResult result = Extract(Archive({Entry("data.bin", newer_, 8)}));
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(ReadBytes(target_), newer_);
    EXPECT_EQ(ListTree(kOut), std::vector<std::string>{"data.bin"});
    struct stat status;
    ASSERT_EQ(stat(Unix(target_).c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1752578242);
    // A new file's create finds it there; then written beside it and moved
    // over it: the file itself never opened.
    std::vector<layer::Change> changes = layer::TakeChanges();
    // Five changes: a create of the target that finds it existing, a temporary file with the vlx
    // prefix in the output folder, that file's create, and a move from the temporary onto the
    // target.
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0].kind, layer::ChangeKind::CreateFile);
    EXPECT_EQ(changes[0].path, target_);
    EXPECT_FALSE(changes[0].done);
    EXPECT_EQ(changes[1].kind, layer::ChangeKind::CreateTemporary);
    // rfind at position 0 is a prefix test.
    EXPECT_EQ(changes[1].path.rfind(std::string(kOut) + "\\vlx", 0), 0u) << changes[1].path;
    EXPECT_EQ(changes[2].kind, layer::ChangeKind::CreateFile);
    EXPECT_EQ(changes[2].path, changes[1].path);
    EXPECT_EQ(changes[3].kind, layer::ChangeKind::MoveFrom);
    EXPECT_EQ(changes[4].kind, layer::ChangeKind::MoveTo);
    EXPECT_EQ(changes[4].path, target_);
}

TEST_F(NativeReplace, EveryFailureLeavesTheExistingFile) {
    const uint32_t crc = Crc32Of(newer_);
    ZipEntry badCrc = Entry("data.bin", newer_, 8);
    badCrc.crc = crc ^ 1;
    ZipEntry damaged = Entry("data.bin", newer_, 8);
    damaged.data = Deflate(newer_).substr(0, 300);
    ZipEntry lucky = Entry("data.bin", newer_, 0, 1);
    const char check = static_cast<char>(crc >> 24);
    int attempt = 0;
    // Encrypts with a wrong password until decrypting the 12-byte header with the real one gives
    // the check byte in its last byte, about 1 time in 256, so the password check passes but the
    // data is garbage.
    do {
        lucky.data = Encrypt(newer_, "not the password " + std::to_string(attempt++), static_cast<unsigned char>(check));
    } while (engine_test::Decrypt(lucky.data->substr(0, 12), fuzz_run::kPassword)[11] != check);
    // A method the engine refuses as unsupported.
    ZipEntry method = Entry("data.bin", newer_, 14);
    ZipEntry small = Entry("data.bin", newer_);
    // Declares 100 bytes while the data holds 9000.
    small.uncompressedSize = 100;
    struct Case {
        const char* name;
        ZipEntry entry;
        const char* messageStart;
    } cases[] = {
        {"a bad CRC", badCrc, "ZIP damaged: file C:\\out\\data.bin: Bad CRC "},
        {"a damaged deflate stream", damaged, "ZIP damaged: file C:\\out\\data.bin: Bad CRC "},
        {"a wrong password that passes the check byte", lucky, "ZIP damaged: file C:\\out\\data.bin: Bad CRC "},
        {"an unsupported method", method, "Unsupported compression method"},
        {"more data than the entry declares", small, "ZIP damaged: file C:\\out\\data.bin: Bad CRC "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceOlder();
        RunResult result = Extract(Archive({c.entry}), {}, 1, fuzz_run::kPassword);
        EXPECT_EQ(result.code, ABORT_FAILED);
        ASSERT_EQ(result.boxes.size(), 1u);
        // Only the start of the message is compared, since its end varies.
        EXPECT_EQ(result.boxes[0].text.rfind(c.messageStart, 0), 0u) << result.boxes[0].text;
        ExpectOlderAlone();
    }
}

// Yes at the overwrite prompt, then a key press in the dialog during the
// write and Yes to the abort question.
TEST_F(NativeReplace, AnAbortDuringTheWriteLeavesTheExistingFile) {
    PlaceOlder();
    HWND dialog = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xD1A1));
    // ResetEngine and OpenPackage come between, so the dialog handle is set again before the run.
    mainWindow = dialog;
    layer::PostInput(dialog, WM_KEYDOWN, 'A', 0);
    engine_session::ResetEngine();
    WriteBytes(kPackage, Archive({Entry("data.bin", Pattern(100000, 3), 8)}));
    ASSERT_EQ(engine_session::OpenPackage(kPackage), 0);
    mainWindow = dialog;
    // The first Yes answers the overwrite prompt, the second the abort question raised by the
    // posted key.
    layer::AnswerBoxes({IDYES, IDYES});
    EXPECT_EQ(engine_session::RunEngine(kOut, 0), ABORT_FAILED);
    std::vector<layer::Box> boxes = layer::TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "File C:\\out\\data.bin already exists.  Overwrite file?");
    EXPECT_EQ(boxes[1].text, "Abort unzip operation?");
    ExpectOlderAlone();
}

// A write that comes up short names the target, never the temporary file.
TEST_F(NativeReplace, AFullDiskEndsTheRunAndKeepsTheExistingFile) {
    const std::string kFull = "Error writing to C:\\out\\data.bin.  Possible cause: disk full.";
    const std::string archive = Archive({Entry("data.bin", newer_)});
    // Writes beyond 4096 bytes fail; -1 lifts the limit again.
    layer::FillDiskAfter(4096);
    RunResult result = Extract(archive);
    layer::FillDiskAfter(-1);
    EXPECT_EQ(result.code, ABORT_FAILED);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, kFull);
    // A new file keeps what fitted.
    EXPECT_EQ(ReadBytes(target_), newer_.substr(0, 4096));

    PlaceOlder();
    layer::FillDiskAfter(4096);
    result = Extract(archive);
    layer::FillDiskAfter(-1);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, kFull);
    ExpectOlderAlone();
}

// Whatever allocation fails, start-up or the run ends with one message and
// nothing is left over: the sanitizers see every block.
TEST_F(NativeEngine, EveryAllocationMayFail) {
    const std::string archive = Archive({Entry("a.txt", Pattern(70000, 4), 8), Entry("b.txt", "bee")});
    int failedRuns = 0;
    // Fails the nth allocation for n from 1 to 40, counting from opening the package, so start-up
    // and the run are both covered.
    for (int nth = 1; nth <= 40; ++nth) {
        SCOPED_TRACE(nth);
        engine_session::ResetEngine();
        WriteBytes(kPackage, archive);
        layer::TakeBoxes();
        layer::FailAllocation(nth);
        int code = engine_session::OpenPackage(kPackage);
        if (code == ABORT_NONE) code = engine_session::RunEngine(kOut, 1);
        // Failing is turned off before the boxes are taken.
        layer::FailAllocation(0);
        std::vector<layer::Box> boxes = layer::TakeBoxes();
        // A failed run shows exactly one box, a successful one none.
        ASSERT_EQ(boxes.size(), code == ABORT_NONE ? 0u : 1u);
        if (code != ABORT_NONE) {
            ++failedRuns;
            EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));
        }
    }
    // At least one of the 40 runs must have hit a failing allocation, or the test proved nothing.
    EXPECT_GT(failedRuns, 0);
}

// Every input the fuzzer was started from or found a fault with.
TEST(NativeFuzzFixtures, EveryOneRunsClean) {
    std::vector<std::string> paths;
    std::vector<std::string> folders = {VELLOX_FUZZ_FIXTURES};
    // Walks the fixture folders depth first with a stack, taking every file but the READMEs.
    while (!folders.empty()) {
        std::string folder = folders.back();
        folders.pop_back();
        DIR* listing = opendir(folder.c_str());
        ASSERT_NE(listing, nullptr) << folder;
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            std::string path = folder + "/" + name;
            struct stat status;
            // Skips names starting with a dot (., .. and hidden files) and entries stat cannot
            // read.
            if (name[0] == '.' || stat(path.c_str(), &status) != 0) continue;
            if (S_ISDIR(status.st_mode)) {
                folders.push_back(path);
            } else if (name != "README.md") {
                paths.push_back(path);
            }
        }
        closedir(listing);
    }
    // An empty fixture set would pass vacuously, so it is refused.
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        std::string bytes = content.str();
        // One scratch folder serves every fixture and is removed at the end; an empty result means
        // the run found no fault.
        EXPECT_EQ(fuzz_run::RunArchive(std::string(VELLOX_SCRATCH) + "/fixture",
                                       reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                  "")
            << path;
    }
    fuzz_run::RemoveTree(std::string(VELLOX_SCRATCH) + "/fixture");
}

}  // namespace
}  // namespace native_test
