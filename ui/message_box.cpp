#include "ui/message_box.h"

#include "startup/state.h"
#include "ui/status_text.h"

// `text` as one line: its line breaks become blanks.
static void WriteLine(HANDLE out, const char* text) {
    DWORD written;
    for (const char* start = text;; ++start) {
        const char* end = start;
        while (*end != '\0' && *end != '\n' && *end != '\r') {
            ++end;
        }
        if (end > start) {
            WriteFile(out, start, static_cast<DWORD>(end - start), &written, nullptr);
        }
        if (*end == '\0') {
            break;
        }
        WriteFile(out, " ", 1, &written, nullptr);
        start = end;
    }
    WriteFile(out, "\r\n", 2, &written, nullptr);
}

// A program started without redirected handles has none, or one that is not
// valid; the outcome is the same either way.
static HANDLE StandardError() {
    HANDLE out = GetStdHandle(STD_ERROR_HANDLE);
    return out == INVALID_HANDLE_VALUE ? nullptr : out;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style, int quietAnswer) {
    // The status line names the entry the box may be about, as it stood.
    FlushHeldStatusText();
    if (quietSetting == 0) {
        return MessageBoxA(owner, text, caption, style);
    }
    HANDLE out = StandardError();
    if (out != nullptr) {
        WriteLine(out, caption);
        WriteLine(out, text);
    }
    return quietAnswer;
}

void WriteQuietLine(const char* text) {
    HANDLE out = StandardError();
    if (quietSetting != 0 && out != nullptr) {
        WriteLine(out, text);
    }
}
