// The "Meter" control: a bar filled from the left in proportion to its
// position against its range, with the status text centred across it.
#include "ui/meter.h"

#include <windows.h>

#include "ui/status_text.h"

// The two 16-bit values in the window's extra bytes.
enum {
    METER_RANGE_WORD = 0,
    METER_POSITION_WORD = 2,
    METER_EXTRA_BYTES = 4,
};
enum { METER_START_RANGE = 100, METER_START_POSITION = 50 };
enum { METER_FONT_POINTS = 6, POINTS_PER_INCH = 72 };

static const char meterClassName[] = "Meter";

// What the meter drew last over its whole client area: a repaint that would
// draw the same again is left out, as every step of a large entry asks for one.
static struct {
    HWND meter;
    int range;
    int position;
    char text[METER_TEXT_SIZE];
    bool valid;
} shown;

// The font is made once per meter: making it (and the display context it
// measures) costs more than the paint itself.
static HFONT meterFont;

// "MS Sans Serif" at 6 points for the display's resolution; none when the
// platform refuses it. The program is DPI-aware for the whole system
// (ui/stub.manifest), so the display's resolution is the meter window's.
static HFONT CreateMeterFont() {
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    LOGFONTA description;
    ZeroMemory(&description, sizeof description);
    lstrcpynA(description.lfFaceName, "MS Sans Serif", LF_FACESIZE);
    description.lfHeight =
        display != nullptr ? GetDeviceCaps(display, LOGPIXELSY) * -METER_FONT_POINTS / POINTS_PER_INCH
                           : 0;
    description.lfCharSet = SHIFTJIS_CHARSET;
    HFONT font = CreateFontIndirectA(&description);
    if (display != nullptr) {
        DeleteDC(display);
    }
    return font;
}

static HFONT MeterFont() {
    if (meterFont == nullptr) {
        meterFont = CreateMeterFont();
    }
    return meterFont;
}

// Fills `area` with the background colour and draws `text` over it, clipped.
static void DrawPart(HDC dc, const RECT* area, int x, int y, const char* text, int length,
                     int background, int foreground) {
    SetBkColor(dc, GetSysColor(background));
    SetTextColor(dc, GetSysColor(foreground));
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, area, text, static_cast<UINT>(length), nullptr);
}

// The filled part in the highlight colours, the rest in the same colours
// exchanged; the two opaque parts cover the whole client area.
static void PaintMeter(HWND meter) {
    int range = static_cast<WORD>(SendMessageA(meter, METER_GETRANGE, 0, 0));
    int position = static_cast<WORD>(SendMessageA(meter, METER_GETPOS, 0, 0));
    shown.range = range;
    shown.position = position;
    if (range == 0) {
        range = 1;
        position = 0;
    }
    char text[METER_TEXT_SIZE];
    StatusText(text, sizeof text);

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(meter, &paint);
    HFONT font = MeterFont();
    HGDIOBJ keptFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetTextAlign(dc, TA_CENTER | TA_TOP);

    RECT client;
    GetClientRect(meter, &client);
    RECT filled;
    SetRect(&filled, 0, 0, client.right * position / range, client.bottom);
    RECT unfilled;
    SetRect(&unfilled, filled.right, 0, client.right, client.bottom);

    // Without the text's height the text cannot be placed: the bar alone.
    SIZE letter;
    int length = 0;
    int y = 0;
    if (GetTextExtentPoint32A(dc, "X", 1, &letter)) {
        length = lstrlenA(text);
        y = (client.bottom - letter.cy) >> 2;
    }
    int x = client.right / 2;
    DrawPart(dc, &filled, x, y, text, length, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT);
    DrawPart(dc, &unfilled, x, y, text, length, COLOR_HIGHLIGHTTEXT, COLOR_HIGHLIGHT);

    if (keptFont != nullptr) {
        SelectObject(dc, keptFont);
    }
    // A paint of part of the meter leaves the rest as it was.
    RECT whole;
    shown.valid = IntersectRect(&whole, &paint.rcPaint, &client) && EqualRect(&whole, &client);
    shown.meter = meter;
    lstrcpynA(shown.text, text, sizeof shown.text);
    EndPaint(meter, &paint);
}

// Invalidates the meter unless its last paint showed what it would show
// now; true when it did.
static bool RefreshMeter(HWND meter) {
    bool same = shown.valid && shown.meter == meter &&
                shown.range == static_cast<WORD>(GetWindowWord(meter, METER_RANGE_WORD)) &&
                shown.position == static_cast<WORD>(GetWindowWord(meter, METER_POSITION_WORD));
    // The text is looked at only when the rest is unchanged: a meter never
    // painted yet may belong to a dialog whose texts are not unpacked.
    if (same) {
        char text[METER_TEXT_SIZE];
        StatusText(text, sizeof text);
        same = lstrcmpA(shown.text, text) == 0;
    }
    if (!same) {
        InvalidateRect(meter, nullptr, FALSE);
    }
    return !same;
}

// Stores one of the two values and repaints at once if that changes what
// the meter shows. Under Wine a store and a repaint each ask the server, and
// a large entry sets the same position dozens of times.
static void StoreWord(HWND meter, int offset, WPARAM value) {
    if (static_cast<WORD>(GetWindowWord(meter, offset)) != static_cast<WORD>(value)) {
        SetWindowWord(meter, offset, static_cast<WORD>(value));
    }
    if (RefreshMeter(meter)) {
        UpdateWindow(meter);
    }
}

static LRESULT CALLBACK MeterProcedure(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case METER_SETRANGE:
        StoreWord(meter, METER_RANGE_WORD, wParam);
        return 0;
    case METER_GETRANGE:
        return static_cast<WORD>(GetWindowWord(meter, METER_RANGE_WORD));
    case METER_SETPOS:
        StoreWord(meter, METER_POSITION_WORD, wParam);
        return 0;
    case METER_GETPOS:
        return static_cast<WORD>(GetWindowWord(meter, METER_POSITION_WORD));
    case METER_REFRESH:
        return RefreshMeter(meter);
    case WM_CREATE:
        SendMessageA(meter, METER_SETRANGE, METER_START_RANGE, 0);
        SendMessageA(meter, METER_SETPOS, METER_START_POSITION, 0);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_PAINT:
        PaintMeter(meter);
        return 0;
    case WM_GETFONT:
        // As the system's controls do: the font the text is drawn in.
        return reinterpret_cast<LRESULT>(MeterFont());
    case WM_DESTROY:
        if (meterFont != nullptr) {
            DeleteObject(meterFont);
            meterFont = nullptr;
        }
        shown.valid = false;
        return 0;
    default:
        return DefWindowProcA(meter, message, wParam, lParam);
    }
}

void RegisterMeterClass(HINSTANCE instance) {
    WNDCLASSA meterClass;
    ZeroMemory(&meterClass, sizeof meterClass);
    meterClass.style = CS_HREDRAW | CS_VREDRAW;
    meterClass.lpfnWndProc = MeterProcedure;
    meterClass.cbWndExtra = METER_EXTRA_BYTES;
    meterClass.hInstance = instance;
    meterClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    meterClass.lpszClassName = meterClassName;
    RegisterClassA(&meterClass);
}
