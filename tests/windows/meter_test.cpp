// The Meter control in-process: its range and position messages, and what it
// paints, read back from the window's pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>

#include "extract/inflate.h"
#include "extract/state.h"
#include "harness/abort_guard.h"
#include "resources/resource_store.h"
#include "ui/meter.h"

namespace {

const int meterWidth = 200;
const int meterHeight = 20;

// A meter in a popup window of its own. The status text it paints comes from
// the resource store, so the store is unpacked for the whole suite.
class MeterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InflateWindow =
            static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, INFLATE_WINDOW_ALLOCATION));
        ASSERT_EQ(RunUnderAbortPoint([] { UnpackResources(); }), ABORT_NONE);
        RegisterMeterClass(GetModuleHandleA(nullptr));
    }

    static void TearDownTestSuite() {
        ReleaseResourceStore();
        ReleaseInflate();
        LocalFree(InflateWindow);
        InflateWindow = nullptr;
    }

    void SetUp() override {
        extractState.outputName[0] = '\0';
        parent = CreateWindowExA(0, "STATIC", "meter test", WS_POPUP | WS_VISIBLE, 0, 0, 700, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(parent, nullptr);
        // The template names the class in lower case.
        meter = CreateWindowExA(0, "meter", "", WS_CHILD | WS_VISIBLE, 0, 0, meterWidth,
                                meterHeight, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(meter, nullptr);
    }

    void TearDown() override { DestroyWindow(parent); }

    LRESULT Send(UINT message, WPARAM wParam = 0) { return SendMessageA(meter, message, wParam, 0); }

    // The colour of the client pixel (x, y) after a synchronous repaint, or
    // CLR_INVALID where the platform keeps no pixels.
    COLORREF PixelAt(int x, int y) {
        InvalidateRect(meter, nullptr, FALSE);
        UpdateWindow(meter);
        HDC dc = GetDC(meter);
        COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(meter, dc);
        return colour;
    }

    HWND parent = nullptr;
    HWND meter = nullptr;
};

TEST_F(MeterTest, FreshMeterReportsRangeHundredAndPositionFifty) {
    EXPECT_EQ(Send(METER_GETRANGE), 100);
    EXPECT_EQ(Send(METER_GETPOS), 50);
}

TEST_F(MeterTest, SetMessagesKeepTheLowSixteenBitsAndAnswerZero) {
    struct Case {
        UINT set;
        UINT get;
        WPARAM value;
        LRESULT stored;
    } cases[] = {
        {METER_SETRANGE, METER_GETRANGE, 0x10000 + 100, 100},
        {METER_SETRANGE, METER_GETRANGE, 0xFFFF, 0xFFFF},
        {METER_SETRANGE, METER_GETRANGE, 0, 0},
        {METER_SETPOS, METER_GETPOS, 0x2FFFF, 0xFFFF},
        {METER_SETPOS, METER_GETPOS, 250, 250},  // above the range: kept as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(c.set, c.value), 0);
        EXPECT_EQ(Send(c.get), c.stored) << "value " << c.value;
    }
}

TEST_F(MeterTest, AnswersAsAStaticToTheDialogManager) {
    EXPECT_EQ(Send(WM_GETDLGCODE), DLGC_STATIC);
}

// Range 0 must not divide by zero; above the range the bar is simply full.
TEST_F(MeterTest, PaintsAnyRangeAndPosition) {
    const WPARAM cases[][2] = {{0, 0}, {0, 50}, {100, 0}, {100, 100}, {100, 0xFFFF}, {1, 1}};
    for (const auto& c : cases) {
        Send(METER_SETRANGE, c[0]);
        Send(METER_SETPOS, c[1]);
        InvalidateRect(meter, nullptr, FALSE);
        EXPECT_TRUE(UpdateWindow(meter));
        EXPECT_FALSE(GetUpdateRect(meter, nullptr, FALSE)) << "range " << c[0] << " position " << c[1];
    }
}

// The filled part is in the highlight colour, the rest in the highlight-text
// colour; the probes sit at the bar's bottom edge, below the text.
TEST_F(MeterTest, FillsFromTheLeftInProportion) {
    if (PixelAt(0, meterHeight - 1) == CLR_INVALID) {
        GTEST_SKIP() << "the graphics driver keeps no window pixels";
    }
    const COLORREF filled = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF unfilled = GetSysColor(COLOR_HIGHLIGHTTEXT);
    ASSERT_NE(filled, unfilled);
    struct Case {
        WPARAM range;
        WPARAM position;
        int lastFilled;  // -1: nothing filled
    } cases[] = {
        {100, 50, meterWidth / 2 - 1},
        {100, 0, -1},
        {0, 80, -1},  // range 0: an empty bar
        {100, 100, meterWidth - 1},
        {100, 400, meterWidth - 1},  // above the range: a full bar
        {3, 1, meterWidth / 3 - 1},
    };
    const int bottom = meterHeight - 1;
    for (const Case& c : cases) {
        Send(METER_SETRANGE, c.range);
        Send(METER_SETPOS, c.position);
        SCOPED_TRACE(testing::Message() << "range " << c.range << " position " << c.position);
        if (c.lastFilled >= 0) {
            EXPECT_EQ(PixelAt(0, bottom), filled);
            EXPECT_EQ(PixelAt(c.lastFilled, bottom), filled);
        }
        if (c.lastFilled < meterWidth - 1) {
            EXPECT_EQ(PixelAt(c.lastFilled + 1, bottom), unfilled);
            EXPECT_EQ(PixelAt(meterWidth - 1, bottom), unfilled);
        }
    }
}

// A progress step asks the meter to repaint; it does so only when its last
// whole paint showed something else. A new position paints at once.
TEST_F(MeterTest, RepaintsWhenWhatItShowsChanged) {
    Send(METER_SETRANGE, 100);
    Send(METER_SETPOS, 0);
    lstrcpyA(extractState.outputName, "C:\\out\\a.txt");
    InvalidateRect(meter, nullptr, FALSE);
    UpdateWindow(meter);
    const RECT corner = {0, 0, 4, 4};
    struct Case {
        const char* what;
        void (*change)(HWND meter, const RECT& corner);
        bool repaints;
    } cases[] = {
        {"nothing", [](HWND, const RECT&) {}, false},
        {"another name", [](HWND, const RECT&) { lstrcpyA(extractState.outputName, "C:\\out\\b.txt"); }, true},
        {"the same name in another folder",
         [](HWND, const RECT&) { lstrcpyA(extractState.outputName, "C:\\out\\docs\\b.txt"); }, false},
        {"another name, then a paint of a corner",
         [](HWND meter, const RECT& corner) {
             lstrcpyA(extractState.outputName, "C:\\out\\c.txt");
             InvalidateRect(meter, &corner, FALSE);
             UpdateWindow(meter);
         },
         true},
        {"the range set again", [](HWND meter, const RECT&) { SendMessageA(meter, METER_SETRANGE, 100, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(meter, corner);
        Send(METER_REFRESH);
        EXPECT_EQ(GetUpdateRect(meter, nullptr, FALSE) != FALSE, c.repaints);
        UpdateWindow(meter);
    }

    HDC dc = GetDC(meter);
    bool keepsPixels = GetPixel(dc, 0, meterHeight - 1) != CLR_INVALID;
    ReleaseDC(meter, dc);
    if (!keepsPixels) {
        GTEST_SKIP() << "the graphics driver keeps no window pixels";
    }
    Send(METER_SETPOS, 100);
    dc = GetDC(meter);
    EXPECT_EQ(GetPixel(dc, meterWidth - 1, meterHeight - 1), GetSysColor(COLOR_HIGHLIGHT));
    ReleaseDC(meter, dc);
}

// The columns in which the meter's text leaves marks, on a bar with nothing
// filled: the pixels that are not the bar's colour.
struct InkColumns {
    int left = -1;
    int right = -1;
    bool operator==(const InkColumns& other) const { return left == other.left && right == other.right; }
};

std::ostream& operator<<(std::ostream& out, const InkColumns& ink) {
    return out << "columns " << ink.left << " to " << ink.right;
}

template <typename PixelAt>
InkColumns FindInk(int width, int height, COLORREF background, PixelAt pixelAt) {
    InkColumns ink;
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (pixelAt(x, y) != background) {
                if (ink.left < 0) {
                    ink.left = x;
                }
                ink.right = x;
                break;
            }
        }
    }
    return ink;
}

// `text` as the meter's font writes it, centred across `width` pixels.
InkColumns ReferenceInk(const std::string& text, int width, int height) {
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    LOGFONTA description = {};
    lstrcpyA(description.lfFaceName, "MS Sans Serif");
    description.lfHeight = GetDeviceCaps(display, LOGPIXELSY) * -6 / 72;
    description.lfCharSet = SHIFTJIS_CHARSET;
    HFONT font = CreateFontIndirectA(&description);
    HDC dc = CreateCompatibleDC(display);
    HBITMAP bitmap = CreateCompatibleBitmap(display, width, height);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT all = {0, 0, width, height};
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    ExtTextOutA(dc, width / 2, 0, ETO_OPAQUE, &all, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    InkColumns ink = FindInk(width, height, RGB(255, 255, 255), [&](int x, int y) { return GetPixel(dc, x, y); });
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteObject(font);
    DeleteDC(dc);
    DeleteDC(display);
    return ink;
}

// The text names the entry in progress by its base name, "Unzipping " alone
// before the first entry, and is cut to the meter's 100-character buffer.
TEST_F(MeterTest, TextNamesTheEntryByItsBaseName) {
    const int wide = 600;
    HWND wideMeter = CreateWindowExA(0, "meter", "", WS_CHILD | WS_VISIBLE, 0, 0, wide, meterHeight, parent,
                                     nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(wideMeter, nullptr);
    SendMessageA(wideMeter, METER_SETPOS, 0, 0);
    if (PixelAt(0, meterHeight - 1) == CLR_INVALID) {
        GTEST_SKIP() << "the graphics driver keeps no window pixels";
    }
    const std::string longName(190, 'l');
    struct Case {
        std::string outputName;
        std::string shown;
    } cases[] = {
        {"", "Unzipping "},
        {"C:\\out\\docs\\guide.txt", "Unzipping guide.txt"},
        {"C:\\out\\" + longName, ("Unzipping " + longName).substr(0, METER_TEXT_SIZE - 1)},
    };
    const COLORREF bar = GetSysColor(COLOR_HIGHLIGHTTEXT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        lstrcpyA(extractState.outputName, c.outputName.c_str());
        InvalidateRect(wideMeter, nullptr, FALSE);
        UpdateWindow(wideMeter);
        HDC dc = GetDC(wideMeter);
        InkColumns painted = FindInk(wide, meterHeight, bar, [&](int x, int y) { return GetPixel(dc, x, y); });
        ReleaseDC(wideMeter, dc);
        EXPECT_NE(painted.left, -1);
        EXPECT_EQ(painted, ReferenceInk(c.shown, wide, meterHeight));
    }
}

}  // namespace
