// Compiled into the extractor and into the builder alike: no library calls.
#include "format/entry_name.h"

namespace {

enum { SMALLEST_SECOND_BYTE = 0x40, FIRST_PRINTABLE = 0x20 };

// A name is read one code unit at a time: a byte of the ANSI code page, or a
// UTF-16 unit of a name stored as UTF-8. Every character the rule looks for
// has the same value in both.
template <typename Unit>
unsigned Code(Unit c) {
    return static_cast<unsigned>(c) & (sizeof(Unit) == 1 ? 0xFFu : 0xFFFFu);
}

template <typename Unit>
bool IsNameSeparator(Unit c) {
    return c == '\\' || c == '/';
}

unsigned UpperCase(unsigned c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// The system refuses these in any name; the wildcards would also make the
// tests for existing files and folders match other names.
bool IsReservedCharacter(unsigned c) {
    static const char reserved[] = "*?\"<>|";
    for (const char* r = reserved; *r != '\0'; ++r) {
        if (c == static_cast<unsigned>(*r)) {
            return true;
        }
    }
    return false;
}

// True when the `length` units at `text` spell `word`, ignoring case.
template <typename Unit>
bool IsWord(const Unit* text, int length, const char* word) {
    int i = 0;
    for (; i < length; ++i) {
        if (word[i] == '\0' || UpperCase(Code(text[i])) != static_cast<unsigned>(word[i])) {
            return false;
        }
    }
    return word[i] == '\0';
}

// The number of units at `c` (at most `left`) that spell a digit Windows
// takes for a port number: 0-9 or a superscript digit; 0 when none does.
template <typename Unit>
int PortDigitLength(const NameCodePage* page, const Unit* c, int left) {
    if (left >= 1 && Code(c[0]) >= '0' && Code(c[0]) <= '9') {
        return 1;
    }
    for (int i = 0; i < SUPERSCRIPT_DIGIT_COUNT; ++i) {
        const uint8_t* spelled = page->superscripts[i];
        int length = spelled[1] != 0 ? 2 : 1;
        if (spelled[0] == 0 || left < length) {
            continue;
        }
        bool same = true;
        for (int k = 0; k < length; ++k) {
            same = same && Code(c[k]) == spelled[k];
        }
        if (same) {
            return length;
        }
    }
    return 0;
}

// The length of the stem the system takes as a device ("con", "NUL.txt",
// "com1 .log"), or 0 when the component is no device. Every byte of a
// double-byte character is 0x40 or above, so neither "." nor " " is ever
// one, and no device name begins with a lead byte.
template <typename Unit>
int DeviceStem(const Unit* component, int length, const NameCodePage* page) {
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    int stem = 0;
    while (stem < length && component[stem] != '.') {
        ++stem;
    }
    while (stem > 0 && component[stem - 1] == ' ') {
        --stem;
    }
    for (const char* device : devices) {
        if (IsWord(component, stem, device)) {
            return stem;
        }
    }
    if (stem > 3 && PortDigitLength(page, component + 3, stem - 3) == stem - 3 &&
        (IsWord(component, 3, "COM") || IsWord(component, 3, "LPT"))) {
        return stem;
    }
    return 0;
}

template <typename Unit>
EntryNameJudgement Refused(int verdict, const Unit* name, const Unit* at, int length) {
    EntryNameJudgement judgement = {verdict, static_cast<int>(at - name), length, 0};
    return judgement;
}

// UTF-16 has no lead bytes; its superscript digits are U+00B9, U+00B2, U+00B3,
// each one unit, compared below 0x100.
const NameCodePage utf16NamePage = {{0}, {{0xB9, 0}, {0xB2, 0}, {0xB3, 0}}};

template <typename Unit>
EntryNameJudgement JudgeName(const Unit* name, const NameCodePage* page, Unit* normal) {
    const Unit* scan = name;
    if (IsNameSeparator(scan[0])) {
        if (IsNameSeparator(scan[1])) {
            return Refused(ENTRY_NAME_ROOTED, name, name, 2);
        }
        ++scan;
    }
    int written = 0;
    bool folder = true;  // nothing named yet: the unzip-to folder
    while (*scan != '\0') {
        const Unit* component = scan;
        const Unit* last = scan;  // the component's last character
        while (*scan != '\0' && !IsNameSeparator(*scan)) {
            unsigned c = Code(*scan);
            last = scan;
            if (c <= 0xFF && IsNameLeadByte(page, static_cast<uint8_t>(c))) {
                if (Code(scan[1]) < SMALLEST_SECOND_BYTE) {
                    return Refused(ENTRY_NAME_BROKEN_CHARACTER, name, scan, 1);
                }
                scan += 2;
                continue;
            }
            if (c < FIRST_PRINTABLE) {
                return Refused(ENTRY_NAME_CONTROL_CHARACTER, name, scan, 1);
            }
            if (c == ':') {
                return Refused(ENTRY_NAME_COLON, name, scan, 1);
            }
            if (IsReservedCharacter(c)) {
                return Refused(ENTRY_NAME_RESERVED_CHARACTER, name, scan, 1);
            }
            ++scan;
        }
        int length = static_cast<int>(scan - component);
        bool ends = *scan == '\0';
        if (!ends) {
            ++scan;  // the separator
        }
        if (length == 0 || (length == 1 && component[0] == '.')) {
            // Names nothing of its own: what came before is a folder.
            folder = true;
            continue;
        }
        if (length == 2 && component[0] == '.' && component[1] == '.') {
            return Refused(ENTRY_NAME_PARENT, name, component, 2);
        }
        if (*last == '.') {
            return Refused(ENTRY_NAME_TRAILING_DOT, name, component, length);
        }
        if (*last == ' ') {
            return Refused(ENTRY_NAME_TRAILING_BLANK, name, component, length);
        }
        int stem = DeviceStem(component, length, page);
        if (stem != 0) {
            return Refused(ENTRY_NAME_DEVICE, name, component, stem);
        }
        if (written != 0) {
            normal[written++] = '\\';
        }
        for (int i = 0; i < length; ++i) {
            normal[written++] = component[i];
        }
        folder = !ends;
    }
    if (folder) {
        normal[written++] = '\\';
    }
    normal[written] = '\0';
    EntryNameJudgement judgement = {ENTRY_NAME_ACCEPTED, 0, 0, folder ? 1 : 0};
    return judgement;
}

}  // namespace

bool IsNameLeadByte(const NameCodePage* page, uint8_t c) {
    return (page->leadBytes[c >> 3] >> (c & 7)) & 1;
}

void SetNameLeadByte(NameCodePage* page, uint8_t c) {
    page->leadBytes[c >> 3] = static_cast<uint8_t>(page->leadBytes[c >> 3] | (1 << (c & 7)));
}

EntryNameJudgement JudgeEntryName(const char* name, const NameCodePage* page, char* normal) {
    return JudgeName(name, page, normal);
}

EntryNameJudgement JudgeWideEntryName(const char16_t* name, char16_t* normal) {
    return JudgeName(name, &utf16NamePage, normal);
}

EntryNameJudgement JudgeWideEntryName(const wchar_t* name, wchar_t* normal) {
    return JudgeName(name, &utf16NamePage, normal);
}
