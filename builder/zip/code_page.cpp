/*
 * Converts names and comments between UTF-8 and Windows ANSI code pages with the C library's
 * iconv. It also builds the TargetCodePage for one of those pages: its lead bytes for double-byte
 * pages and its spelling of the superscript digits. Each conversion opens its own converter, held
 * by a unique_ptr that closes it, and goes through Convert, which accepts only a whole, reversible
 * conversion. When the whole text fails, ToCodePage and FromCodePage fall back to one character at
 * a time. The first uses this to name the character that cannot be written; the second shows
 * unreadable bytes as \x escapes.
 */
#include "builder/zip/code_page.h"

#include <errno.h>
#include <iconv.h>
#include <stdio.h>

#include <memory>
#include <vector>

#include "builder/base/errors.h"
#include "builder/zip/zip_format.h"

namespace {

// The first bytes of double-byte characters, as Windows defines them.
struct LeadByteRange {
    unsigned codePage;
    uint8_t first, last;
};
// Code page with an inclusive byte range; a page may have several ranges, as 932 has two.
const LeadByteRange kLeadBytes[] = {
    {932, 0x81, 0x9F}, {932, 0xE0, 0xFC}, {936, 0x81, 0xFE}, {949, 0x81, 0xFE}, {950, 0x81, 0xFE},
};

const unsigned kCodePages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// iconv names these pages "CP" plus the number, for example CP1252.
std::string IconvName(unsigned number) { return "CP" + std::to_string(number); }

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(iconv_t(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter OpenConverter(const std::string& to, const std::string& from) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) throw Refusal("the C library cannot convert from " + from + " to " + to + " (iconv)");
    return Converter(cd);
}

// Converts the whole text; false when some of it does not convert, with
// *stopped set to where in the input that happened.
bool Convert(const Converter& converter, const std::string& in, std::string* out, size_t* stopped) {
    // Sized once with no growing, for example 56 output bytes for 10 input bytes. Output that does
    // not fit makes iconv fail, and Convert reports that like an unconvertible character.
    std::vector<char> buffer(in.size() * 4 + 16);
    char* inPointer = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPointer = buffer.data();
    size_t outLeft = buffer.size();
    // Resets the converter's shift state so each call starts fresh.
    iconv(iconv_t(converter.get()), nullptr, nullptr, nullptr, nullptr);
    size_t result = iconv(iconv_t(converter.get()), &inPointer, &inLeft, &outPointer, &outLeft);
    // The second call passes no input and flushes any final shift sequence. A failure in either
    // call sets *stopped to the number of input bytes consumed so far.
    if (result == size_t(-1) || (result = iconv(iconv_t(converter.get()), nullptr, nullptr, &outPointer, &outLeft)) == size_t(-1)) {
        *stopped = in.size() - inLeft;
        return false;
    }
    // A reversible conversion only: iconv counts characters it replaced.
    if (result != 0) {
        *stopped = 0;
        return false;
    }
    out->assign(buffer.data(), size_t(outPointer - buffer.data()));
    return true;
}

// The UTF-8 character at `at`, whole.
std::string Utf8CharacterAt(const std::string& text, size_t at) {
    // Extends past continuation bytes (10xxxxxx), so a lone byte at `at` gives a one-byte string.
    size_t end = at + 1;
    while (end < text.size() && (uint8_t(text[end]) & 0xC0) == 0x80) ++end;
    return text.substr(at, end - at);
}

}  // namespace

const char* AcceptedCodePages() { return "874, 932, 936, 949, 950, 1250 to 1258"; }

TargetCodePage MakeTargetCodePage(unsigned number) {
    bool known = false;
    for (unsigned candidate : kCodePages) known = known || candidate == number;
    if (!known) {
        throw UsageError("--codepage " + std::to_string(number) + " is not an ANSI code page of Windows; use one of " +
                         AcceptedCodePages());
    }
    TargetCodePage page;
    page.number = number;
    for (const LeadByteRange& range : kLeadBytes) {
        if (range.codePage != number) continue;
        // Marks every byte in each matching range; for 932 that is 0x81 to 0x9F and 0xE0 to 0xFC.
        for (unsigned c = range.first; c <= range.last; ++c) SetNameLeadByte(&page.names, uint8_t(c));
    }
    // How the code page spells the superscript digits, when it has them.
    Converter converter = OpenConverter(IconvName(number), "UTF-8");
    const char* const superscripts[SUPERSCRIPT_DIGIT_COUNT] = {"\u00B9", "\u00B2", "\u00B3"};
    for (int i = 0; i < SUPERSCRIPT_DIGIT_COUNT; ++i) {
        std::string spelled;
        size_t stopped = 0;
        // A digit the page cannot convert, or whose spelling exceeds SUPERSCRIPT_MAX_BYTES, leaves
        // its slot as TargetCodePage initialises it.
        if (Convert(converter, superscripts[i], &spelled, &stopped) && spelled.size() <= SUPERSCRIPT_MAX_BYTES) {
            for (size_t k = 0; k < spelled.size(); ++k) page.names.superscripts[i][k] = uint8_t(spelled[k]);
        }
    }
    return page;
}

std::string ToCodePage(const std::string& utf8, const TargetCodePage& page, const std::string& option) {
    Converter converter = OpenConverter(IconvName(page.number), "UTF-8");
    std::string converted;
    size_t stopped = 0;
    if (Convert(converter, utf8, &converted, &stopped)) return converted;
    // Find the character that stops it: convert one character at a time.
    for (size_t at = 0; at < utf8.size();) {
        std::string character = Utf8CharacterAt(utf8, at);
        std::string ignored;
        if (!Convert(converter, character, &ignored, &stopped)) {
            Converter check = OpenConverter("UTF-32LE", "UTF-8");
            std::string wide;
            if (!Convert(check, character, &wide, &stopped)) {
                throw UsageError(option + " is not UTF-8 text (byte " + std::to_string(at) + ")");
            }
            uint32_t code = 0;
            // UTF-32LE puts the low byte first, so the bytes are folded from the last. For
            // example, E9 00 00 00 gives 0xE9, shown as U+00E9.
            for (size_t i = wide.size(); i-- > 0;) code = code << 8 | uint8_t(wide[i]);
            char hex[16];
            snprintf(hex, sizeof hex, "U+%04X", code);
            throw UsageError(option + ": the character '" + character + "' (" + hex + ") is not in code page " +
                             std::to_string(page.number) + "; choose another --codepage or leave it out");
        }
        at += character.size();
    }
    // Reached when every character converts alone but the whole text does not.
    throw UsageError(option + " cannot be converted to code page " + std::to_string(page.number));
}

const TargetCodePage& Utf8Names() {
    // Built once, on first use. Only its number is set; its lead bytes and superscripts keep
    // TargetCodePage's defaults.
    static const TargetCodePage utf8 = [] {
        TargetCodePage page;
        page.number = UTF8_CODE_PAGE;
        return page;
    }();
    return utf8;
}

const TargetCodePage& NamePage(uint16_t flags, const TargetCodePage& page) {
    // An entry flagged as having a UTF-8 name is read as UTF-8, whatever page the build targets.
    return (flags & ZIP_FLAG_UTF8_NAME) ? Utf8Names() : page;
}

bool Utf8ToUtf16(const std::string& utf8, std::u16string* utf16) {
    Converter converter = OpenConverter("UTF-16LE", "UTF-8");
    std::string bytes;
    size_t stopped = 0;
    if (!Convert(converter, utf8, &bytes, &stopped)) return false;
    utf16->clear();
    // Bytes are paired low then high; an odd trailing byte would be skipped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) utf16->push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    return true;
}

// Splits each unit into its low and high byte for iconv. Returns an empty string when iconv cannot
// convert the units.
std::string Utf16ToUtf8(const std::u16string& utf16) {
    std::string bytes;
    for (char16_t unit : utf16) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
    Converter converter = OpenConverter("UTF-8", "UTF-16LE");
    std::string utf8;
    size_t stopped = 0;
    return Convert(converter, bytes, &utf8, &stopped) ? utf8 : std::string();
}

std::string FromCodePage(const std::string& text, const TargetCodePage& page) {
    // UTF-8 text is returned unchanged, without any check.
    if (page.number == UTF8_CODE_PAGE) return text;
    Converter converter = OpenConverter("UTF-8", IconvName(page.number));
    std::string shown;
    size_t stopped = 0;
    if (Convert(converter, text, &shown, &stopped)) return shown;
    shown.clear();
    for (size_t at = 0; at < text.size();) {
        // One character: a lead byte and its second byte, or one byte.
        size_t length = IsNameLeadByte(&page.names, uint8_t(text[at])) && at + 1 < text.size() ? 2 : 1;
        std::string piece;
        // A two-byte character that fails as a pair is shown as two escapes, such as \x82\xa0.
        if (Convert(converter, text.substr(at, length), &piece, &stopped)) {
            shown += piece;
        } else {
            static const char hex[] = "0123456789abcdef";
            for (size_t i = at; i < at + length; ++i) {
                shown += "\\x";
                shown += hex[uint8_t(text[i]) >> 4];
                shown += hex[uint8_t(text[i]) & 15];
            }
        }
        at += length;
    }
    return shown;
}
