// The ANSI code page of the Windows systems a package is for: the texts are
// converted into it, and entry names are judged as it reads them.
#pragma once

#include <stdint.h>

#include <string>

#include "format/entry_name.h"

enum { DEFAULT_CODE_PAGE = 1252, UTF8_CODE_PAGE = 65001 };

struct TargetCodePage {
    unsigned number = DEFAULT_CODE_PAGE;
    NameCodePage names{};
};

// How the extractor reads a name stored as UTF-8 (general-purpose bit 11):
// converted to UTF-16 and judged in that form, whatever the ANSI code page.
const TargetCodePage& Utf8Names();

// The code page an entry's name is read in: Utf8Names() when its flags have
// bit 11, else `page`.
const TargetCodePage& NamePage(uint16_t flags, const TargetCodePage& page);

// UTF-8 to UTF-16 as the extractor converts it; false for bytes that are not
// UTF-8 (overlong forms and surrogates included).
bool Utf8ToUtf16(const std::string& utf8, std::u16string* utf16);
std::string Utf16ToUtf8(const std::u16string& utf16);

// The code pages a package can be built for, as a list for messages.
const char* AcceptedCodePages();

// Throws UsageError for a code page that is not an ANSI code page of Windows
// this builder knows.
TargetCodePage MakeTargetCodePage(unsigned number);

// Converts UTF-8 text into the code page with iconv; throws UsageError naming
// `option` and the first character the code page cannot hold (or the bytes
// that are not UTF-8).
std::string ToCodePage(const std::string& utf8, const TargetCodePage& page, const std::string& option);

// The text of the code page as UTF-8 for a message; a byte that does not
// convert is shown as \xNN.
std::string FromCodePage(const std::string& text, const TargetCodePage& page);
