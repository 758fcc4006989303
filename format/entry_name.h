// The one rule for entry names, shared by the extractor, the package builder
// and its check: a stored name is extracted as it is, extracted after
// normalising, or refused with a reason. It looks at nothing but the name's
// bytes and the description of the ANSI code page it is read in, so that the
// builder judges a name exactly as the user's extractor will.
//
// Normalising: one leading separator, empty components (doubled separators)
// and "." components are dropped, and the components are joined with "\".
// A name that ends in a separator or a "." component names a folder, and so
// does a name that normalises to nothing: the unzip-to folder itself.
//
// Refused: a name that begins with two separators (UNC and device paths), a
// ".." component, ":", the wildcards and quotes * ? " < > |, control
// characters, device names (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$,
// CONOUT$ and COM or LPT with a superscript digit, in any case, with or
// without an extension or blanks before it), a component ending in a dot or
// a blank, and under a double-byte code page a lead byte that is not
// followed by a second byte (every second byte is 0x40 or above), which the
// system would drop.
//
// Separators are "\" and "/", found by characters: the second byte of a
// double-byte character may have the value of "\" and is part of it.
//
// A name stored as UTF-8 is judged in its UTF-16 form, where no unit is a
// lead byte and the superscript digits are U+00B9, U+00B2 and U+00B3.
#pragma once

#include <stdint.h>

enum { SUPERSCRIPT_DIGIT_COUNT = 3, SUPERSCRIPT_MAX_BYTES = 2 };

// What the rule needs to know of a code page.
struct NameCodePage {
    uint8_t leadBytes[32];  // bit (b & 7) of byte b / 8 set: b begins a double-byte character
    // The bytes that spell the superscript digits 1, 2 and 3: one byte and a
    // 0, or two (a double-byte character, or UTF-8 as an ANSI code page);
    // all 0 where the code page has none. Windows compares device names in
    // UTF-16, where each spelling is the same digit.
    uint8_t superscripts[SUPERSCRIPT_DIGIT_COUNT][SUPERSCRIPT_MAX_BYTES];
};

enum EntryNameVerdict {
    ENTRY_NAME_ACCEPTED = 0,
    ENTRY_NAME_ROOTED,             // two separators at the start
    ENTRY_NAME_PARENT,             // a ".." component
    ENTRY_NAME_COLON,              // a ":"
    ENTRY_NAME_RESERVED_CHARACTER, // one of * ? " < > |
    ENTRY_NAME_CONTROL_CHARACTER,  // a byte below 0x20
    ENTRY_NAME_DEVICE,             // a device name
    ENTRY_NAME_TRAILING_DOT,       // a component ending in "."
    ENTRY_NAME_TRAILING_BLANK,     // a component ending in " "
    ENTRY_NAME_BROKEN_CHARACTER,   // a lead byte without a second byte
};

struct EntryNameJudgement {
    int verdict;  // EntryNameVerdict
    int at;       // refused: where in the name the offending part begins, in units
    int length;   // refused: its length in units (a device name: its stem)
    int folder;   // accepted: 1 when the entry names a folder
};

// Judges the zero-terminated stored `name`. When it is accepted, writes the
// normalised name to `normal`, which holds at least the name's length + 2
// bytes: components joined with "\", a folder's name ending in "\", the
// unzip-to folder itself as "\" alone. `normal` must not overlap `name`.
EntryNameJudgement JudgeEntryName(const char* name, const NameCodePage* page, char* normal);

// The same rule over a zero-terminated UTF-16 name; `normal` holds at least
// its length + 2 units. The extractor passes WCHAR text, the builder char16_t.
EntryNameJudgement JudgeWideEntryName(const char16_t* name, char16_t* normal);
EntryNameJudgement JudgeWideEntryName(const wchar_t* name, wchar_t* normal);

// True when `c` begins a double-byte character of the code page.
bool IsNameLeadByte(const NameCodePage* page, uint8_t c);

void SetNameLeadByte(NameCodePage* page, uint8_t c);
