// The ResourceStore and the password template, unpacked by the stub's own
// code from the data the build generated, and the dialogs the platform
// creates from the two templates.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "extract/inflate.h"
#include "extract/state.h"
#include "harness/abort_guard.h"
#include "resources/resource_data.h"
#include "resources/resource_store.h"
#include "startup/abort.h"

namespace {

const char headerCorruptText[] =
    "Vellox Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

// Answers the message boxes that one thread shows: records each box's caption
// and text and presses its OK button.
class BoxAnswerer {
public:
    // Members start in declaration order, so worker_ must stay last: the thread starts only after
    // thread_, stop_ and boxes_ exist, and it begins polling at once.
    explicit BoxAnswerer(DWORD thread) : thread_(thread), worker_([this] { Run(); }) {}
    // Joins the worker even when a failed ASSERT leaves the test before Stop is called, so the
    // thread never outlives the object it reads.
    ~BoxAnswerer() { Stop(); }

    // Stops answering; the "caption|text" of every box answered.
    std::vector<std::string> Stop() {
        stop_ = true;
        if (worker_.joinable()) {
            worker_.join();
        }
        return boxes_;
    }

private:
    // Polls every 5 ms rather than waiting on an event, because a message box blocks the tested
    // thread inside its own modal loop. A box is pressed within roughly one poll of appearing.
    void Run() {
        while (!stop_) {
            EnumThreadWindows(thread_, AnswerBox, reinterpret_cast<LPARAM>(this));
            Sleep(5);
        }
    }

    // Returns TRUE in every case so the enumeration goes on through the thread's other windows.
    // Anything that is not a visible standard dialog-class window with an OK button is skipped.
    // The caption and text are cut at 127 and 511 characters.
    static BOOL CALLBACK AnswerBox(HWND window, LPARAM self) {
        char className[32] = "";
        GetClassNameA(window, className, sizeof className);
        HWND ok = GetDlgItem(window, IDOK);
        if (std::strcmp(className, "#32770") != 0 || !IsWindowVisible(window) || ok == nullptr) {
            return TRUE;
        }
        char caption[128] = "";
        char text[512] = "";
        GetWindowTextA(window, caption, sizeof caption);
        GetDlgItemTextA(window, 0xFFFF, text, sizeof text);  // the box's text control
        reinterpret_cast<BoxAnswerer*>(self)->boxes_.push_back(std::string(caption) + "|" + text);
        // BM_CLICK sends the click to the box's own thread and waits for it, which ends the modal
        // loop that holds up the code under test.
        SendMessageA(ok, BM_CLICK, 0, 0);
        return TRUE;
    }

    DWORD thread_;
    std::atomic<bool> stop_{false};
    std::vector<std::string> boxes_;  // the worker's alone until it is joined
    std::thread worker_;
};

// A raw deflate stream of one final stored block: `count` bytes of `fill`.
std::vector<unsigned char> StoredStream(uint16_t count, unsigned char fill) {
    // Follows the deflate stored-block layout: a header byte with only the final-block bit set and
    // type 00, then LEN and its ones' complement NLEN, both little-endian. For example, count 2
    // and fill 'A' give 01 02 00 FD FF 'A' 'A'.
    uint16_t complement = static_cast<uint16_t>(~count);
    std::vector<unsigned char> stream = {0x01, static_cast<unsigned char>(count),
                                         static_cast<unsigned char>(count >> 8),
                                         static_cast<unsigned char>(complement),
                                         static_cast<unsigned char>(complement >> 8)};
    stream.insert(stream.end(), count, fill);
    return stream;
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// Creates a modeless dialog from a copy of `size` bytes of `source` in a
// fresh block, as start-up runs the main dialog from its copy.
HWND CreateDialogFrom(const void* source, size_t size) {
    // Rounds up to whole DWORDs so the template copy is DWORD-aligned. For example, size 5 gives 2
    // DWORDs, with the 3 padding bytes zeroed by the vector.
    std::vector<DWORD> copy((size + sizeof(DWORD) - 1) / sizeof(DWORD));
    std::memcpy(copy.data(), source, size);
    return CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                      reinterpret_cast<LPCDLGTEMPLATEA>(copy.data()), nullptr,
                                      QuietDialogProc, 0);
}

struct ExpectedControl {
    int id;
    const char* className;
    const char* text;
    DWORD style;  // as in the template
    RECT units;   // x, y, width, height in dialog units
};

// Checks the dialog's controls, in creation (tab) order, against `expectedControls`.
void ExpectControls(HWND dialog, const std::vector<ExpectedControl>& expectedControls) {
    // Children are walked from GW_CHILD along GW_HWNDNEXT, which for a dialog follows the
    // template's creation order. An ASSERT failure inside the loop returns from this function
    // only.
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const ExpectedControl& control : expectedControls) {
        SCOPED_TRACE("control " + std::to_string(control.id));
        ASSERT_NE(child, nullptr) << "fewer controls than expected";
        EXPECT_EQ(GetDlgCtrlID(child), control.id);
        char className[32] = "";
        GetClassNameA(child, className, sizeof className);
        EXPECT_EQ(lstrcmpiA(className, control.className), 0) << className;
        char text[256] = "";
        GetWindowTextA(child, text, sizeof text);
        EXPECT_STREQ(text, control.text);
        // In a DS_3DLOOK dialog a bordered control gets a 3-D edge in place
        // of its WS_BORDER.
        DWORD style = static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE));
        DWORD exStyle = static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE));
        EXPECT_EQ(style & ~WS_BORDER, control.style & ~WS_BORDER);
        EXPECT_EQ((style & WS_BORDER) != 0 || (exStyle & WS_EX_CLIENTEDGE) != 0,
                  (control.style & WS_BORDER) != 0);
        // The platform maps the position and the size each on its own.
        RECT mapped = control.units;
        // units holds x, y, width and height, so after mapping, right and bottom hold the pixel
        // width and height. For example, {6, 6, 162, 24} gives a left/top point plus a size, which
        // are added to form the expected rectangle.
        MapDialogRect(dialog, &mapped);
        RECT expected = {mapped.left, mapped.top, mapped.left + mapped.right,
                         mapped.top + mapped.bottom};
        RECT actual;
        GetWindowRect(child, &actual);
        // Converts the child's screen rectangle, taken as its two corner points, into the dialog's
        // client coordinates, matching the space MapDialogRect yields.
        MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&actual), 2);
        EXPECT_TRUE(EqualRect(&expected, &actual))
            << actual.left << "," << actual.top << "," << actual.right << "," << actual.bottom;
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "more controls than expected";
}

// What InitPackage provides before the resources are unpacked: the decoder's
// window and the input and output blocks; and the Meter class that the main
// dialog's control 201 names.
class ResourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Zero-filled blocks stand in for the globals the unpacking code writes through. They are
        // shared by every test in the suite and freed only in TearDownTestSuite.
        InflateWindow =
            static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, INFLATE_WINDOW_ALLOCATION));
        archiveInput.buffer =
            static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, DATA_BUFFER_ALLOCATION));
        outputSink.buffer =
            static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, DATA_BUFFER_ALLOCATION));
        // Registering the Meter class lets the main template's control 201 be created; a dialog
        // whose control names an unregistered class fails to create.
        WNDCLASSA meter = {};
        meter.lpfnWndProc = DefWindowProcA;
        meter.hInstance = GetModuleHandleA(nullptr);
        meter.lpszClassName = "Meter";
        RegisterClassA(&meter);
    }

    static void TearDownTestSuite() {
        // Runs before the window block it may use is freed.
        ReleaseInflate();
        LocalFree(InflateWindow);
        LocalFree(archiveInput.buffer);
        LocalFree(outputSink.buffer);
        // Cleared so that a later SetUp fails its ASSERT instead of unpacking into freed memory.
        InflateWindow = archiveInput.buffer = outputSink.buffer = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(InflateWindow, nullptr);
        // Each test unpacks a fresh store, and TearDown releases it. ABORT_NONE means the
        // unpacking reached its end without taking the abort path.
        ASSERT_EQ(RunUnderAbortPoint([] { UnpackResources(); }), ABORT_NONE);
        store = reinterpret_cast<const unsigned char*>(GetString(STRING_INCOMPLETE));
    }

    void TearDown() override { ReleaseResourceStore(); }

    const unsigned char* store = nullptr;  // RESOURCE_STORE_SIZE bytes
};

TEST_F(ResourceTest, StringsLieBackToBackAndEndBeforeTheTemplate) {
    // Confirms that store is the first byte of the strings, so the offsets checked below are
    // offsets into the store.
    EXPECT_EQ(GetString(0), reinterpret_cast<const char*>(store));
    // Comparing n with n + 1 up to STRING_MAIN_DIALOG also checks that the template begins right
    // after the last string's terminating NUL.
    for (int n = 0; n < STRING_MAIN_DIALOG; ++n) {
        const char* text = GetString(n);
        EXPECT_EQ(text + std::strlen(text) + 1, GetString(n + 1)) << "string " << n;
    }
    const char* last = GetString(STRING_THIS_FILE);
    // The last string's NUL sits at RESOURCE_STRING_PART_SIZE - 1, the final byte of the string
    // part.
    EXPECT_EQ(last + std::strlen(last) - reinterpret_cast<const char*>(store),
              RESOURCE_STRING_PART_SIZE - 1);
    EXPECT_EQ(GetString(STRING_MAIN_DIALOG) - reinterpret_cast<const char*>(store),
              RESOURCE_STRING_PART_SIZE);
}

TEST_F(ResourceTest, TextsAreExact) {
    struct {
        int n;
        const char* text;
    } const cases[] = {
        {0, "This is an incomplete self-extractor;\nplease re-create the file and try again."},
        {18, "\\TEMP"},
        {30, "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file "
             "transfer error."},
        {38, "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to "
             "the folder specified in the \"Unzip To Folder\" field. This folder will be "
             "created if it does not exist.\n\nYou can also unzip this file with a standard "
             "zip utility like Vellox or PKUNZIP."},
        {39, "Zip file is damaged, truncated, or has been changed since it was created.   If "
             "you downloaded this file, try downloading again."},
        {50, "Zip contains filenames longer than are allowed by\nWindows. Vellox Self-Extractor "
             "cannot process this\nZip file."},
        {51, "this self-extractor file"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(GetString(c.n), c.text) << "string " << c.n;
    }
}

TEST_F(ResourceTest, OwnTextsStartAsRequired) {
    const std::string notFound = GetString(STRING_ARCHIVER_NOT_FOUND);
    const std::string about = GetString(STRING_ABOUT);
    // rfind with position 0 returns 0 only when the text starts with the given prefix.
    EXPECT_EQ(notFound.rfind("Vellox not found on your system.\n\n", 0), 0u) << notFound;
    EXPECT_NE(notFound.find("https://www.example.org/vellox"), std::string::npos);
    EXPECT_EQ(about.rfind("This self-extracting Zip file was created by\n"
                          "Vellox Self-Extractor, Standard Edition, build ", 0), 0u) << about;
    EXPECT_NE(about.find("the Vellox authors"), std::string::npos);
}

TEST_F(ResourceTest, TailIsZeroUpToTheGuardBytes) {
    const unsigned char style[4] = {0xC4, 0x00, 0xC8, 0x90};
    EXPECT_EQ(std::memcmp(GetString(STRING_MAIN_DIALOG), style, sizeof style), 0);
    // ASSERT stops at the first non-zero byte, so a bad tail reports one byte instead of hundreds.
    for (int at = RESOURCE_FIRST_DECODED_SIZE; at < RESOURCE_GUARD_OFFSET; ++at) {
        ASSERT_EQ(store[at], 0) << "byte " << at;
    }
    EXPECT_EQ(store[RESOURCE_GUARD_OFFSET], 0xDE);
    EXPECT_EQ(store[RESOURCE_GUARD_OFFSET + 1], 0xAD);
}

// The password prompt decodes its template after the resources, while the
// sink's count still holds a value from the earlier stream.
TEST_F(ResourceTest, StreamsDecodeToTheirSizesWhateverTheSinkCount) {
    std::vector<unsigned char> first(RESOURCE_STORE_SIZE);
    // Simulates a count left over from an earlier stream. The decoded length must come from the
    // stream itself, which writePosition then shows.
    outputSink.count = DATA_BLOCK_SIZE - 1;
    InflateIntoMemory(resourceData.firstStream, RESOURCE_FIRST_STREAM_SIZE, first.data(),
                      RESOURCE_STORE_SIZE);
    EXPECT_EQ(outputSink.writePosition - first.data(), RESOURCE_FIRST_DECODED_SIZE);
    // The first stream holds exactly the string part followed by the main template, with nothing
    // after it.
    EXPECT_EQ(RESOURCE_FIRST_DECODED_SIZE - RESOURCE_STRING_PART_SIZE, MAIN_TEMPLATE_SIZE);
    EXPECT_EQ(std::memcmp(first.data(), store, RESOURCE_FIRST_DECODED_SIZE), 0);

    // 16 bytes past the buffer show a write beyond its end.
    std::vector<unsigned char> password(PASSWORD_TEMPLATE_BUFFER_SIZE + 16, 0xCC);
    // Only the buffer's own bytes are zeroed; the 16 bytes of 0xCC behind it stay untouched unless
    // a write goes past the end.
    std::fill(password.begin(), password.begin() + PASSWORD_TEMPLATE_BUFFER_SIZE, 0);
    outputSink.count = 199;
    UnpackPasswordTemplate(password.data());
    EXPECT_EQ(outputSink.writePosition - password.data(), PASSWORD_TEMPLATE_SIZE);
    const unsigned char style[4] = {0xC4, 0x00, 0xC8, 0x90};
    EXPECT_EQ(std::memcmp(password.data(), style, sizeof style), 0);
    // The template's last 8 bytes and any padding up to the buffer size must be zero.
    for (int at = PASSWORD_TEMPLATE_SIZE - 8; at < PASSWORD_TEMPLATE_BUFFER_SIZE; ++at) {
        ASSERT_EQ(password[at], 0) << "byte " << at;
    }
    for (size_t at = PASSWORD_TEMPLATE_BUFFER_SIZE; at < password.size(); ++at) {
        ASSERT_EQ(password[at], 0xCC) << "byte " << at;
    }
}

TEST_F(ResourceTest, MainTemplateCreatesTheDialog) {
    // Only MAIN_TEMPLATE_COPY_SIZE bytes are copied, matching the amount start-up copies.
    HWND dialog = CreateDialogFrom(GetString(STRING_MAIN_DIALOG), MAIN_TEMPLATE_COPY_SIZE);
    ASSERT_NE(dialog, nullptr) << GetLastError();
    // Starting with "x" makes the check below prove that the empty title was actually read, rather
    // than left over in the buffer.
    char title[64] = "x";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "");
    // A non-zero font handle shows that the template's font was applied.
    EXPECT_NE(SendMessageA(dialog, WM_GETFONT, 0, 0), 0);
    ExpectControls(dialog, {
        {101, "Static", "", 0x50020080, {6, 6, 162, 24}},
        {105, "Static", "Unzip to &folder: ", 0x50020000, {6, 32, 74, 8}},
        {106, "Edit", "", 0x50810080, {6, 40, 108, 12}},
        {115, "Button", "&Browse...", 0x50010000, {118, 39, 50, 14}},
        {102, "Button", "&Overwrite files without prompting", 0x50010003, {6, 56, 161, 10}},
        {111, "Button", "", 0x50010003, {6, 70, 166, 10}},
        {1, "Button", "&Unzip", 0x50010001, {174, 6, 50, 14}},
        {113, "Button", "Run &Vellox", 0x50010000, {174, 24, 50, 14}},
        {2, "Button", "&Close", 0x50010000, {174, 42, 50, 14}},
        {112, "Button", "&About", 0x50010000, {174, 60, 50, 14}},
        {104, "Button", "&Help", 0x50010000, {174, 78, 50, 14}},
        {103, "Static", "", 0x50020080, {17, 82, 153, 8}},
        {109, "Static", "", 0x50020081, {0, 101, 230, 8}},
        {201, "Meter", "", 0x50800000, {6, 98, 218, 12}},
    });
    DestroyWindow(dialog);
}

TEST_F(ResourceTest, PasswordTemplateCreatesTheDialog) {
    // Zeroed first, as the earlier test requires of the buffer's tail.
    unsigned char buffer[PASSWORD_TEMPLATE_BUFFER_SIZE] = {};
    UnpackPasswordTemplate(buffer);
    HWND dialog = CreateDialogFrom(buffer, sizeof buffer);
    ASSERT_NE(dialog, nullptr) << GetLastError();
    char title[64] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Vellox Self-Extractor - Password");
    ExpectControls(dialog, {
        {401, "Static",
         "This self-extracting Zip file is password protected.\n\nPlease type the &password:",
         0x50020000, {6, 6, 174, 24}},
        {402, "Edit", "", 0x508100A0, {6, 38, 174, 12}},
        {1, "Button", "OK", 0x50010001, {35, 56, 50, 14}},
        {2, "Button", "Cancel", 0x50010000, {101, 56, 50, 14}},
    });
    DestroyWindow(dialog);
}

// A damaged first stream in place of the built-in one: an overrun that
// reaches the guard bytes is reported and the store is not made; a stream
// that stops early leaves the rest of the store zero.
TEST_F(ResourceTest, DamagedFirstStream) {
    // Drops the store that SetUp built, so each case starts without one.
    ReleaseResourceStore();
    struct {
        const char* fault;
        std::vector<unsigned char> stream;
        int filled;  // bytes of 'A' at the start of the store; -1: header corrupt
    } const cases[] = {
        {"overrun past the end of the buffer", StoredStream(6000, 'A'), -1},
        {"overrun into the first guard byte", StoredStream(RESOURCE_GUARD_OFFSET + 1, 'A'), -1},
        {"short stream", StoredStream(2, 'A'), 2},
        {"output right up to the guard bytes", StoredStream(RESOURCE_GUARD_OFFSET, 'A'), RESOURCE_GUARD_OFFSET},
        {"block of the reserved type 3", {0x07}, 0},
        {"stored length without its complement", {0x01, 0x05, 0x00, 0x00, 0x00, 'A', 'A'}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // The box comes up on this thread, which is blocked inside UnpackResourceStream, so a
        // second thread must answer it for the call to return.
        BoxAnswerer answerer(GetCurrentThreadId());
        int code = RunUnderAbortPoint([&] {
            UnpackResourceStream(c.stream.data(), static_cast<int32_t>(c.stream.size()));
        });
        // Joins before the boxes are read, since the vector belongs to the worker until then.
        std::vector<std::string> boxes = answerer.Stop();
        if (c.filled < 0) {
            EXPECT_EQ(code, ABORT_FAILED);
            EXPECT_EQ(boxes, std::vector<std::string>{std::string("Vellox Self-Extractor|") +
                                                      headerCorruptText});
            continue;
        }
        ASSERT_EQ(code, ABORT_NONE);
        EXPECT_TRUE(boxes.empty());
        // The store is read again through GetString(0), because the one made here may sit at a
        // different address from store.
        const unsigned char* made = reinterpret_cast<const unsigned char*>(GetString(0));
        for (int at = 0; at < RESOURCE_GUARD_OFFSET; ++at) {
            ASSERT_EQ(made[at], at < c.filled ? 'A' : 0) << "byte " << at;
        }
        EXPECT_EQ(made[RESOURCE_GUARD_OFFSET], 0xDE);
        EXPECT_EQ(made[RESOURCE_GUARD_OFFSET + 1], 0xAD);
        // Released per case, so the next case builds its own store.
        ReleaseResourceStore();
    }
}

}  // namespace
