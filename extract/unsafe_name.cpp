// Names that must not reach the file system: they would leave the unzip-to
// folder, or the system would quietly make another name or a device of them.
#include <windows.h>

#include "extract/paths.h"
#include "extract/state.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"

static const char unsafeNameText[] = "Unsafe file name in Zip: %s.  Unzip operation cancelled.";

static char UpperCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A colon would name a drive or a stream; the wildcards would make the tests
// for existing files and folders match other names; the system refuses the
// rest in any name.
static bool IsRefusedCharacter(char c) {
    static const char refused[] = ":*?\"<>|";
    if (static_cast<unsigned char>(c) < 0x20) {
        return true;
    }
    for (const char* r = refused; *r != '\0'; ++r) {
        if (c == *r) {
            return true;
        }
    }
    return false;
}

// True when the `length` characters at `text` spell `word`, ignoring case.
static bool IsWord(const char* text, int length, const char* word) {
    int i = 0;
    for (; i < length; ++i) {
        if (word[i] == '\0' || UpperCase(text[i]) != word[i]) {
            return false;
        }
    }
    return word[i] == '\0';
}

// The system takes a component up to its first dot, less trailing blanks,
// as a device when that is a device's name: "con", "NUL.txt", "com1 .log".
static bool IsDeviceName(const char* component, int length) {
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
            return true;
        }
    }
    if (stem == 4 && component[3] >= '1' && component[3] <= '9') {
        return IsWord(component, 3, "COM") || IsWord(component, 3, "LPT");
    }
    return false;
}

// One component between separators; an empty one (a doubled or the final
// separator) names nothing and is left to the path handling.
static bool IsUnsafeComponent(const char* component, int length) {
    if (length == 0) {
        return false;
    }
    char last = component[length - 1];
    // Covers "." and ".." too: the system drops trailing dots and blanks.
    if (last == '.' || last == ' ') {
        return true;
    }
    return IsDeviceName(component, length);
}

bool IsUnsafeEntryName(const char* name) {
    if (name[0] == '\0') {
        // Would name a file like the unzip-to folder itself.
        return true;
    }
    const char* scan = name;
    if (IsSeparator(*scan)) {
        ++scan;  // the one leading separator that the join drops
    }
    if (IsSeparator(*scan)) {
        return true;  // UNC, device or rooted name
    }
    // By characters: the second byte of a double-byte character may have
    // the value of "|", and such a character is a good one.
    for (const char* c = name; *c != '\0';) {
        const char* next = CharNextA(c);
        if (next - c == 1 && IsRefusedCharacter(*c)) {
            return true;
        }
        c = next;
    }
    while (*scan != '\0') {
        const char* end = scan;
        while (*end != '\0' && !IsSeparator(*end)) {
            ++end;
        }
        if (IsUnsafeComponent(scan, static_cast<int>(end - scan))) {
            return true;
        }
        scan = (*end == '\0') ? end : end + 1;
    }
    return false;
}

void RefuseUnsafeEntryName() {
    if (IsUnsafeEntryName(extractState.entryPath)) {
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, unsafeNameText, extractState.entryPath);
        RaiseFatalError(messageBuffer);
    }
}
