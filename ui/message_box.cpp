#include "ui/message_box.h"

#include "startup/state.h"
#include "ui/status_text.h"

enum { REPORT_PIECE_SIZE = 1024 };

int installReport;
HANDLE installLog;

// Bytes of the ANSI code page as they go out: as they are, or for a package
// that installs as UTF-16 to a console and UTF-8 to anything else, so that
// every name survives. A piece longer than the buffers is cut.
static void Put(HANDLE out, const char* bytes, int count) {
    DWORD written;
    if (!installReport) {
        WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr);
        return;
    }
    static WCHAR wide[REPORT_PIECE_SIZE];
    static char utf8[3 * REPORT_PIECE_SIZE];
    int units = count == 0 ? 0 : MultiByteToWideChar(CP_ACP, 0, bytes, count, wide, REPORT_PIECE_SIZE);
    DWORD mode;
    if (out != installLog && GetConsoleMode(out, &mode)) {
        WriteConsoleW(out, wide, static_cast<DWORD>(units), &written, nullptr);
        return;
    }
    int made = units == 0 ? 0 : WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8, nullptr, nullptr);
    WriteFile(out, utf8, static_cast<DWORD>(made), &written, nullptr);
}

// `text` as one line: its line breaks become blanks.
static void WriteLine(HANDLE out, const char* text) {
    for (const char* start = text;; ++start) {
        const char* end = start;
        while (*end != '\0' && *end != '\n' && *end != '\r') {
            ++end;
        }
        // Whole pieces: the ANSI code page's characters are one or two bytes.
        while (end - start > REPORT_PIECE_SIZE / 2) {
            const char* cut = start;
            while (cut - start < REPORT_PIECE_SIZE / 2 - 2) {
                cut = CharNextA(cut);
            }
            Put(out, start, static_cast<int>(cut - start));
            start = cut;
        }
        if (end > start) {
            Put(out, start, static_cast<int>(end - start));
        }
        if (*end == '\0') {
            break;
        }
        Put(out, " ", 1);
        start = end;
    }
    Put(out, "\r\n", 2);
}

void WriteLogLine(const char* text) {
    if (installLog != nullptr) {
        WriteLine(installLog, text);
    }
}

// The answer taken, after a question of more than one button.
static void WriteAnswer(HANDLE out, UINT style, int answer) {
    static const char* const answers[] = {"", "Answer: OK", "Answer: Cancel", "", "", "", "Answer: Yes", "Answer: No"};
    UINT buttons = style & 0x0F;
    if (out != nullptr && buttons != MB_OK && answer >= 0 && answer < static_cast<int>(sizeof answers / sizeof answers[0]) &&
        answers[answer][0] != '\0') {
        WriteLine(out, answers[answer]);
    }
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
    int answer = quietAnswer;
    if (quietSetting == 0) {
        answer = MessageBoxA(owner, text, caption, style);
    } else {
        HANDLE out = StandardError();
        if (out != nullptr) {
            WriteLine(out, caption);
            WriteLine(out, text);
            if (installReport) {
                WriteAnswer(out, style, answer);
            }
        }
    }
    if (installLog != nullptr) {
        WriteLine(installLog, text);
        WriteAnswer(installLog, style, answer);
    }
    return answer;
}

void WriteQuietLine(const char* text) {
    HANDLE out = StandardError();
    if (quietSetting != 0 && out != nullptr) {
        WriteLine(out, text);
    }
    WriteLogLine(text);
}
