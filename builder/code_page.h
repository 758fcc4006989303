// The ANSI code page of the Windows systems a package is for: the texts are
// converted into it, and entry names are judged as it reads them.
#pragma once

#include <string>

#include "extract/entry_name.h"

enum { DEFAULT_CODE_PAGE = 1252 };

struct TargetCodePage {
    unsigned number = DEFAULT_CODE_PAGE;
    NameCodePage names{};
};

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
