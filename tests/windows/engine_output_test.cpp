// Entry output: the bytes, the time stamp, the CRC check, the methods, the
// meter and the write failures, through whole runs of the engine.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "extract/state.h"
#include "startup/state.h"
#include "tests/common/engine_fixture.h"
#include "tests/driver/host_bridge.h"
#include "ui/main_dialog.h"
#include "ui/meter.h"
#include "ui/state.h"
#include "ui/status_text.h"

namespace engine_test {
namespace {

// Sizes straddle 2048 and include zero, one byte, a multiple (10240) and 200 KiB.
const std::vector<size_t> kSizes = {0, 1, 2047, 2048, 2049, 2048 * 5, 200 * 1024};

// Builds the expected error text; callers pass both CRCs as eight lowercase hex digits.
std::string BadCrcText(const std::string& path, const char* computed, const char* expected) {
    return "ZIP damaged: file " + path + ": Bad CRC " + computed + " (should be " + expected +
           ").  Possible cause: file transfer error.";
}

class EngineOutput : public EngineTest {};

TEST_F(EngineOutput, StoredAndDeflatedEntriesOfEverySizeAreWrittenWhole) {
    std::vector<ZipEntry> entries;
    for (size_t size : kSizes) {
        std::string content = Pattern(size, static_cast<uint32_t>(size));
        // Method 0 is stored and 8 is deflated. The stored names use a backslash and the deflated
        // names a forward slash, and both must land in a subfolder.
        entries.push_back(Entry("stored\\" + std::to_string(size) + ".bin", content, 0));
        entries.push_back(Entry("deflated/" + std::to_string(size) + ".bin", content, 8));
    }
    RunResult result = Extract(Archive(entries));
    ASSERT_EQ(result.code, 0);
    // Every entry counts as extracted, the empty ones included.
    EXPECT_EQ(extractState.filesExtracted, entries.size());
    for (const ZipEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        std::string path = entry.name;
        // Names are compared as Windows paths, so forward slashes become backslashes.
        for (char& c : path) if (c == '/') c = '\\';
        EXPECT_EQ(ReadBytes(OutPath(path)), entry.content);
    }
}

// date and time hold MS-DOS fields: date = (year − 1980) << 9 | month << 5 | day, and time = hour
// << 11 | minute << 5 | seconds / 2.
struct TimeCase {
    const char* label;
    uint16_t date;
    uint16_t time;
    SYSTEMTIME expected;  // local time: year, month, day of week (unused), day, hour, minute, second
};

TEST_F(EngineOutput, FileTimesAreTheDosTimesAfterTheClamps) {
    // The first case traced: date fields 45, 7, 15 give 15 July 2025, and time fields 11, 17, 11
    // give 11:17:22. Time 0xFFFF would read as hour 31, minute 63, second 62, hence the clamp.
    const std::vector<TimeCase> cases = {
        {"an ordinary time", (45 << 9) | (7 << 5) | 15, (11 << 11) | (17 << 5) | 11, {2025, 7, 0, 15, 11, 17, 22, 0}},
        {"time 0xFFFF becomes 23:59:58", (40 << 9) | (6 << 5) | 15, 0xFFFF, {2020, 6, 0, 15, 23, 59, 58, 0}},
        {"day 0 and month 0 become the first of January", (21 << 9), 0, {2001, 1, 0, 1, 0, 0, 0, 0}},
        {"month 15 becomes December", (30 << 9) | (15 << 5) | 9, 0, {2010, 12, 0, 9, 0, 0, 0, 0}},
        {"31 April becomes 30 April", (44 << 9) | (4 << 5) | 31, 0, {2024, 4, 0, 30, 0, 0, 0, 0}},
        {"29 February of a common year becomes the 28th", (41 << 9) | (2 << 5) | 29, 0, {2021, 2, 0, 28, 0, 0, 0, 0}},
        {"29 February of a leap year stays", (44 << 9) | (2 << 5) | 29, 0, {2024, 2, 0, 29, 0, 0, 0, 0}},
    };
    std::vector<ZipEntry> entries;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Each case gets its own file, so all the times are checked after one run.
        ZipEntry entry = Entry("t" + std::to_string(i) + ".txt", "time", 0);
        entry.date = cases[i].date;
        entry.time = cases[i].time;
        entries.push_back(entry);
    }
    ASSERT_EQ(Extract(Archive(entries)).code, 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label);
        HANDLE file = CreateFileA(OutPath(entries[i].name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        FILETIME written;
        FILETIME accessed;
        // The last access time is read as well, to check it matches the write time.
        GetFileTime(file, nullptr, &accessed, &written);
        CloseHandle(file);
        FILETIME local;
        SYSTEMTIME actual;
        // The expected values are local times, so the UTC file time is turned back into local time
        // before the fields are compared.
        FileTimeToLocalFileTime(&written, &local);
        FileTimeToSystemTime(&local, &actual);
        const SYSTEMTIME& expected = cases[i].expected;
        EXPECT_EQ(actual.wYear, expected.wYear);
        EXPECT_EQ(actual.wMonth, expected.wMonth);
        EXPECT_EQ(actual.wDay, expected.wDay);
        EXPECT_EQ(actual.wHour, expected.wHour);
        EXPECT_EQ(actual.wMinute, expected.wMinute);
        EXPECT_EQ(actual.wSecond, expected.wSecond);
        // The engine sets last access equal to last write.
        EXPECT_EQ(CompareFileTime(&accessed, &written), 0);
    }
}

TEST_F(EngineOutput, BadCrcIsReportedAfterTheFileIsWrittenWhole) {
    std::string content = Pattern(5000, 7);
    ZipEntry wrong = Entry("wrong.bin", content, 8);
    // The stored CRC differs from the content's, so only the check fails and inflation does not.
    wrong.crc = 0xDEADBEEF;
    // IDOK answers the one error box; the run ends with code 2 and never reaches after.txt.
    RunResult result = Extract(Archive({wrong, Entry("after.txt", "after", 0)}), {IDOK});
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    char computed[9];
    // Formatted the way the message prints it: eight lowercase hex digits.
    wsprintfA(computed, "%08lx", static_cast<unsigned long>(Crc32Of(content)));
    EXPECT_EQ(result.boxes[0].text, BadCrcText(OutPath("wrong.bin"), computed, "deadbeef"));
    // The check comes after the output, so the file holds every byte.
    EXPECT_EQ(ReadBytes(OutPath("wrong.bin")), content);
    // The damaged entry still counts as extracted.
    EXPECT_EQ(extractState.filesExtracted, 1u);
    EXPECT_FALSE(Exists(OutPath("after.txt")));

    ZipEntry empty = Entry("empty.bin", "", 0);
    // The CRC of no bytes is 0, so any other value fails even with nothing to inflate.
    empty.crc = 0x0012ABCD;
    result = Extract(Archive({empty}), {IDOK});
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, BadCrcText(OutPath("empty.bin"), "00000000", "0012abcd"));
    // The empty file is left in place.
    EXPECT_TRUE(Exists(OutPath("empty.bin")));
}

// The entry is judged before anything is made for it.
TEST_F(EngineOutput, UnknownMethodWithDataLeavesNoFile) {
    ZipEntry entry = Entry("method.bin", "some data", 0);
    entry.method = 12;
    RunResult result = Extract(Archive({entry}), {IDOK});
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, "Unsupported compression method 12 (BZip2) in file method.bin");
    EXPECT_FALSE(Exists(OutPath("method.bin")));
    // HFILE_ERROR shows that no output handle is left open.
    EXPECT_EQ(extractState.outputFile, HFILE_ERROR);
}

TEST_F(EngineOutput, DamagedDeflateStreamEndsInTheCrcMessageAlone) {
    std::string content = Pattern(10000, 8);
    char expected[9];
    // The expected CRC of the full content, formatted as the message prints it.
    wsprintfA(expected, "%08lx", static_cast<unsigned long>(Crc32Of(content)));

    ZipEntry reserved = Entry("reserved.bin", content, 8);
    reserved.data = std::string("\x07\x00\x00\x00", 4);  // a final block of the reserved type 3
    RunResult result = Extract(Archive({reserved}), {IDOK});
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    // Inflation stops before a byte comes out, so the computed CRC is that of no bytes, 00000000.
    EXPECT_EQ(result.boxes[0].text, BadCrcText(OutPath("reserved.bin"), "00000000", expected));

    ZipEntry cut = Entry("cut.bin", content, 8);
    // The deflate stream is cut after 500 bytes. How much it yields before the cut depends on the
    // stream, so only the start of the message and the expected CRC are pinned.
    cut.data = Deflate(content).substr(0, 500);
    result = Extract(Archive({cut, Entry("after.txt", "after", 0)}), {IDOK});
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    const std::string& text = result.boxes[0].text;
    EXPECT_EQ(text.find("ZIP damaged: file " + OutPath("cut.bin") + ": Bad CRC "), 0u) << text;
    EXPECT_NE(text.find(std::string("(should be ") + expected + ")"), std::string::npos) << text;
    std::string written = ReadBytes(OutPath("cut.bin"));
    EXPECT_LT(written.size(), content.size());
    // Whatever was written must be an exact prefix of the content.
    EXPECT_EQ(content.compare(0, written.size(), written), 0);
}

TEST_F(EngineOutput, NoEntryWritesMoreThanItsUncompressedSize) {
    std::string content = Pattern(50000, 9);
    ZipEntry deflated = Entry("deflated.bin", content, 8);
    // The declared size is 3000 while the stream holds 50000 bytes; output must stop at 3000.
    deflated.uncompressedSize = 3000;
    ZipEntry stored = Entry("stored.bin", content, 0);
    // For the stored entry, the declared size is 2049, one past 2048.
    stored.uncompressedSize = 2049;
    for (const ZipEntry& entry : {deflated, stored}) {
        SCOPED_TRACE(entry.name);
        RunResult result = Extract(Archive({entry, Entry("after.txt", "after", 0)}), {IDOK});
        EXPECT_EQ(result.code, 2);
        ASSERT_EQ(result.boxes.size(), 1u);
        EXPECT_EQ(result.boxes[0].text.find("ZIP damaged: file " + OutPath(entry.name)), 0u);
        // Each file is cut at exactly its declared size, and the mismatch is reported as damage.
        EXPECT_EQ(ReadBytes(OutPath(entry.name)), content.substr(0, *entry.uncompressedSize));
    }
}

// A stand-in for the main dialog: a window whose control 201 records every
// METER_SETPOS it receives, and whose control 109 is the status line.
std::vector<WPARAM> meterPositions;

// Records each METER_SETPOS position and answers 0; every other message goes to the default
// procedure.
LRESULT CALLBACK MeterProbe(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == METER_SETPOS) {
        meterPositions.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A top-level window with a child of the probe class as ITEM_METER and a STATIC child as
// ITEM_STATUS, both reached by control ID.
class ProbeWindow {
public:
    ProbeWindow() {
        WNDCLASSA probeClass = {};
        probeClass.lpfnWndProc = MeterProbe;
        probeClass.hInstance = GetModuleHandleA(nullptr);
        probeClass.lpszClassName = "EngineMeterProbe";
        // Registration fails on every construction after the first, because the class stays
        // registered; the result goes unchecked and the first registration serves.
        RegisterClassA(&probeClass);
        window_ = CreateWindowExA(0, "STATIC", "probe", WS_OVERLAPPEDWINDOW, 0, 0, 300, 100, nullptr, nullptr,
                                  nullptr, nullptr);
        CreateWindowExA(0, "EngineMeterProbe", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20, window_,
                        reinterpret_cast<HMENU>(ITEM_METER), nullptr, nullptr);
        CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 30, 200, 20, window_,
                        reinterpret_cast<HMENU>(ITEM_STATUS), nullptr, nullptr);
        // Each probe starts with an empty record.
        meterPositions.clear();
    }
    // Destroying the parent destroys both children with it.
    ~ProbeWindow() { DestroyWindow(window_); }
    HWND Handle() const { return window_; }
    std::string Status() const {
        char text[400] = {};
        // Reads up to 399 characters of the status line.
        GetDlgItemTextA(window_, ITEM_STATUS, text, sizeof text);
        return text;
    }

private:
    HWND window_;
};

TEST_F(EngineOutput, MeterMovesAt64And128And192KiB) {
    const std::string content = Pattern(200 * 1024, 10);
    struct MeterCase {
        const char* label;
        uint16_t method;
        uint32_t totalSize;
        std::vector<WPARAM> positions;
    };
    // Positions are percentages of the total size after 64, 128 and 192 KiB of output: 64 / 200
    // gives 32. A total of 0 reports 100, and a total of 100 KiB gives 64, 128 and 192, past 100.
    const std::vector<MeterCase> cases = {
        {"stored", 0, 200 * 1024, {32, 64, 96}},
        {"deflated", 8, 200 * 1024, {32, 64, 96}},
        {"a total size of 0 counts as done", 0, 0, {100, 100, 100}},
        {"a total size below the output is not limited", 0, 100 * 1024, {64, 128, 192}},
    };
    for (const MeterCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteArchive(Archive({Entry("big.bin", content, c.method)}));
        // The third argument sets the total size the meter measures against.
        ASSERT_EQ(OpenPackage(archivePath_, 0, c.totalSize), 0);
        ProbeWindow probe;
        // The probe stands in as the engine's main window, and the meter is marked as shown.
        mainWindow = probe.Handle();
        meterShown = 1;
        EXPECT_EQ(RunEngine(out_, 1), 0);
        EXPECT_EQ(meterPositions, c.positions);
        EXPECT_EQ(ReadBytes(OutPath("big.bin")), content);
    }
}

TEST_F(EngineOutput, OverwriteQuestionBringsTheMeterUpToDate) {
    const std::string half = Pattern(128 * 1024, 12);
    WriteArchive(Archive({Entry("new.bin", half, 0), Entry("old.bin", half, 8)}));
    CreateDirectoryA(out_.c_str(), nullptr);
    WriteBytes(OutPath("old.bin"), "old");
    // A total of 256 KiB makes each 64 KiB one quarter, hence 25, 50, 75 and 100.
    ASSERT_EQ(OpenPackage(archivePath_, 0, 256 * 1024), 0);
    ProbeWindow probe;
    mainWindow = probe.Handle();
    meterShown = 1;
    // IDYES answers the overwrite question for old.bin, which is then replaced.
    driver::BoxAnswerer answerer({IDYES});
    EXPECT_EQ(RunEngine(out_, 0), 0);
    std::vector<driver::MessageBoxWindow> boxes = answerer.Finish();
    ASSERT_EQ(boxes.size(), 1u);
    // The question is owned by the main window.
    EXPECT_EQ(boxes[0].owner, probe.Handle());
    // 25 and 50 from the first entry's output, 50 again before the question.
    EXPECT_EQ(meterPositions, (std::vector<WPARAM>{25, 50, 50, 75, 100}));
    EXPECT_EQ(ReadBytes(OutPath("old.bin")), half);
}

TEST_F(EngineOutput, StatusLineNamesTheEntryUnlessTheMeterShows) {
    WriteArchive(Archive({Entry("dir/first.txt", "first", 0), Entry("dir/last.txt", "last", 8)}));
    ASSERT_EQ(OpenPackage(archivePath_), 0);
    {
        ProbeWindow probe;
        mainWindow = probe.Handle();
        meterShown = 0;
        EXPECT_EQ(RunEngine(out_, 1), 0);
        // With the meter hidden, the status line names the last entry by base name, without its
        // folder.
        EXPECT_EQ(probe.Status(), "Unzipping last.txt");
    }
    ProbeWindow probe;
    mainWindow = probe.Handle();
    meterShown = 1;
    EXPECT_EQ(RunEngine(out_, 1), 0);
    // With the meter shown, the status line stays empty.
    EXPECT_EQ(probe.Status(), "");
}

TEST_F(EngineOutput, StatusTextIsCutToItsBuffer) {
    struct StatusCase {
        const char* label;
        std::string outputName;
        int size;
        std::string expected;
    };
    const std::string longName(200, 'L');
    // An empty outputName gives "Unzipping " alone. In the cut case, "Unzipping " takes 10
    // characters, so METER_TEXT_SIZE − 11 characters of name plus the null fill the buffer
    // exactly; 292 leaves room for all 210.
    const std::vector<StatusCase> cases = {
        {"before the first entry", "", 100, "Unzipping "},
        {"the base name of the target path", "C:\\out\\dir/file.txt", 100, "Unzipping file.txt"},
        {"a name longer than the meter's buffer", "C:\\out\\" + longName, METER_TEXT_SIZE,
         "Unzipping " + longName.substr(0, METER_TEXT_SIZE - 11)},
        {"a name that fits the status line", "C:\\out\\" + longName, 292, "Unzipping " + longName},
    };
    WriteArchive(Archive({}));
    ASSERT_EQ(OpenPackage(archivePath_), 0);  // the texts
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.label);
        lstrcpyA(extractState.outputName, c.outputName.c_str());
        // Sixteen guard characters past the size reveal any write beyond it.
        std::string buffer(c.size + 16, '#');
        StatusText(&buffer[0], c.size);
        EXPECT_EQ(std::string(buffer.c_str()), c.expected);
        // The guard characters must stay untouched.
        EXPECT_EQ(buffer.substr(c.size), std::string(16, '#'));
    }
}

TEST_F(EngineOutput, UncreatableOrUnwritableFileEndsTheRun) {
    // A folder where the file should be.
    ASSERT_TRUE(CreateDirectoryA(out_.c_str(), nullptr));
    // A folder named like the entry blocks creation of the file.
    ASSERT_TRUE(CreateDirectoryA(OutPath("taken.txt").c_str(), nullptr));
    RunResult result = Extract(Archive({Entry("taken.txt", "data", 0)}), {IDOK});
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, "Can't create output file: " + OutPath("taken.txt"));

    // A device that takes no data in its place. An existing target is never
    // written to: the entry goes to a temporary file beside it, which cannot
    // take a device's place; the device stays, the temporary file goes. (A
    // full disk under a new file is tested natively, tests/native.) The link
    // goes again at the end, since Wine cannot delete it.
    struct DeviceLink {
        // Keeps the quoted Unix path, so the destructor removes the link even when an assertion
        // ends the test early.
        explicit DeviceLink(const std::string& path) : unixPath(driver::ShellQuote(driver::UnixPath(path))) {}
        ~DeviceLink() { driver::RunHost("rm -f " + unixPath); }
        std::string unixPath;
    } link(OutPath("full"));
    // Links the name to /dev/full on the host, a device that rejects writes.
    driver::HostResult linked = driver::RunHost("ln -s /dev/full " + link.unixPath);
    ASSERT_EQ(linked.exitCode, 0) << linked.output;
    result = Extract(Archive({Entry("full", Pattern(5000, 11), 0)}), {IDOK});
    EXPECT_EQ(result.code, 2);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, "Can't create output file: " + OutPath("full"));
    // No output handle stays open after the failure.
    EXPECT_EQ(extractState.outputFile, HFILE_ERROR);
    // Only the link and the blocking folder remain; no temporary file is left behind.
    EXPECT_EQ(ListTree(out_), (std::vector<std::string>{"full", "taken.txt\\"}));
}

}  // namespace
}  // namespace engine_test
