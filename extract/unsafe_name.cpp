// The extractor's side of the entry-name rule (format/entry_name.h): the name is
// judged in the process's ANSI code page, as the system will read it.
#include "extract/unsafe_name.h"

#include <windows.h>

#include "format/entry_name.h"
#include "extract/path_ops.h"
#include "extract/state.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"

static const char unsafeNameText[] = "Unsafe file name in Zip: %s.  Unzip operation cancelled.";

// The ANSI code page as the rule sees it, described once per process.
static NameCodePage ansiNamePage;
static int ansiNamePageReady;

const NameCodePage* AnsiNamePage() {
    if (!ansiNamePageReady) {
        for (int c = 0x80; c <= 0xFF; ++c) {
            if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
                SetNameLeadByte(&ansiNamePage, static_cast<uint8_t>(c));
            }
        }
        // Without best fit: a plain "1" is a device digit anyway.
        static const WCHAR superscripts[SUPERSCRIPT_DIGIT_COUNT] = {0x00B9, 0x00B2, 0x00B3};
        // One byte, or two under a double-byte code page or UTF-8.
        for (int i = 0; i < SUPERSCRIPT_DIGIT_COUNT; ++i) {
            char spelled[SUPERSCRIPT_MAX_BYTES] = {};
            BOOL usedDefault = FALSE;
            int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &superscripts[i], 1, spelled,
                                             SUPERSCRIPT_MAX_BYTES, nullptr, &usedDefault);
            if (length == 0) {
                // UTF-8 as the ANSI code page takes neither the flag nor the
                // question; it spells every character.
                length = WideCharToMultiByte(CP_ACP, 0, &superscripts[i], 1, spelled, SUPERSCRIPT_MAX_BYTES,
                                             nullptr, nullptr);
            }
            if (length >= 1 && !usedDefault) {
                for (int k = 0; k < length; ++k) {
                    ansiNamePage.superscripts[i][k] = static_cast<uint8_t>(spelled[k]);
                }
            }
        }
        ansiNamePageReady = 1;
    }
    return &ansiNamePage;
}

void RaiseUnsafeEntryName() {
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, unsafeNameText, extractState.outputName);
    RaiseFatalError(messageBuffer);
}

void RefuseLink(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        RaiseUnsafeEntryName();
    }
}

// A name stored as UTF-8, judged in UTF-16: the normalised name goes to
// wideTarget, and entryPath and outputName show it in the ANSI code page.
// Bytes that are not UTF-8 make an unsafe name.
static bool AcceptWideEntryName() {
    WCHAR name[PATH_BUFFER_SIZE];  // a stored name is at most ZIP_NAME_MAX bytes, so as many units
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, extractState.entryPath, -1, name,
                            PATH_BUFFER_SIZE) == 0) {
        RaiseUnsafeEntryName();
    }
    ShowPath(name, extractState.outputName, PATH_BUFFER_SIZE);
    EntryNameJudgement judgement = JudgeWideEntryName(name, extractState.wideTarget);
    if (judgement.verdict != ENTRY_NAME_ACCEPTED) {
        RaiseUnsafeEntryName();
    }
    ShowPath(extractState.wideTarget, extractState.entryPath, PATH_BUFFER_SIZE);
    return judgement.folder != 0;
}

bool AcceptEntryName() {
    if (extractState.wideName) {
        return AcceptWideEntryName();
    }
    char normal[PATH_BUFFER_SIZE];  // a stored name is at most ZIP_NAME_MAX bytes
    EntryNameJudgement judgement = JudgeEntryName(extractState.entryPath, AnsiNamePage(), normal);
    if (judgement.verdict != ENTRY_NAME_ACCEPTED) {
        lstrcpyA(extractState.outputName, extractState.entryPath);
        RaiseUnsafeEntryName();
    }
    lstrcpyA(extractState.entryPath, normal);
    return judgement.folder != 0;
}
