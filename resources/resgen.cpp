// vellox-resgen: builds the stub's built-in resources from their readable
// source (strings.txt, dialogs.txt) and writes them as C++ for the stub.
//
//   vellox-resgen SOURCE_DIR VERSION OUTPUT.cpp OUTPUT.h [MAIN_TEMPLATE.h]
//
// The first stream is the 52 strings, each NUL-terminated, followed by the
// main dialog template; the second is the password dialog template. Both are
// raw deflate (level 9, no zlib or gzip wrapper). The stub's data, in order:
// the offset table (53 words: the starts of the strings, then of the
// template), a zero word, the first stream, zero fill to an 8-byte boundary,
// the second stream. The header carries the sizes that unpack it.
// MAIN_TEMPLATE.h, when asked for, holds the main dialog template as it is,
// not deflated, for the start-up bench: a program that shows the stub's own
// dialog and does nothing else.
//
// Fails, writing nothing, when a source line is malformed, a template's size
// or a decoded size does not fit the stub's buffers, a stream does not
// decode back to its input, or the data holds a ZIP signature or the
// package header's magic (the stub must hold neither).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "resources/resource_store.h"
#include "format/package_header.h"

namespace {

using Bytes = std::vector<uint8_t>;

enum { STRING_COUNT = STRING_MAIN_DIALOG, OFFSET_COUNT = STRING_MAIN_DIALOG + 1 };

// Every template is followed by eight zero bytes; with them the templates
// take the sizes (MAIN_TEMPLATE_SIZE, PASSWORD_TEMPLATE_SIZE) that the stub
// is laid out for.
enum { TEMPLATE_TRAILER_SIZE = 8 };

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "vellox-resgen: %s\n", message.c_str());
    std::exit(1);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One source line split into words and quoted texts (escapes resolved).
struct Token {
    std::string text;
    bool quoted;
};

// Splits `line` at blanks; a double quote opens a text that runs to the next
// unescaped double quote. Texts take printable ASCII only, which reads the
// same in every OEM and ANSI code page, plus the escapes \n, \" and \\.
std::vector<Token> Tokenize(const std::string& line, const std::string& where) {
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t' || line[at] == '\r') {
            ++at;
            continue;
        }
        Token token{"", line[at] == '"'};
        if (!token.quoted) {
            while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
                token.text += line[at++];
            }
            tokens.push_back(token);
            continue;
        }
        ++at;
        for (;;) {
            if (at >= line.size()) {
                Fail(where + ": text without its closing quote");
            }
            char c = line[at++];
            if (c == '"') {
                break;
            }
            if (c == '\\') {
                char escaped = at < line.size() ? line[at++] : '\0';
                if (escaped == 'n') {
                    c = '\n';
                } else if (escaped == '"' || escaped == '\\') {
                    c = escaped;
                } else {
                    Fail(where + ": unknown escape in a text");
                }
            } else if (c < 0x20 || c > 0x7E) {
                Fail(where + ": a text may hold printable ASCII only");
            }
            token.text += c;
        }
        if (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') {
            Fail(where + ": a blank must follow a closing quote");
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Calls `handle(tokens, where)` for every line that is neither blank nor a
// comment.
template <typename Handler>
void ForEachLine(const std::string& path, Handler handle) {
    std::istringstream lines(ReadWholeFile(path));
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::string where = path + ":" + std::to_string(number);
        handle(Tokenize(line, where), where);
    }
}

long ParseNumber(const Token& token, long low, long high, const std::string& where) {
    if (token.quoted || token.text.empty()) {
        Fail(where + ": a number is missing");
    }
    char* end = nullptr;
    long value = std::strtol(token.text.c_str(), &end, 0);
    if (*end != '\0' || value < low || value > high) {
        Fail(where + ": " + token.text + " is not a number from " + std::to_string(low) +
             " to " + std::to_string(high));
    }
    return value;
}

const std::string& ExpectText(const Token& token, const std::string& where) {
    if (!token.quoted) {
        Fail(where + ": expected a quoted text, found " + token.text);
    }
    return token.text;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// strings.txt: "N text" lines, every number from 0 to 51 once, in order.
std::vector<std::string> ReadStrings(const std::string& path, const std::string& version) {
    std::vector<std::string> strings;
    ForEachLine(path, [&](const std::vector<Token>& tokens, const std::string& where) {
        if (tokens.size() != 2) {
            Fail(where + ": expected a number and a quoted text");
        }
        long number = ParseNumber(tokens[0], 0, STRING_COUNT - 1, where);
        if (number != static_cast<long>(strings.size())) {
            Fail(where + ": string " + std::to_string(number) + " out of order, expected " +
                 std::to_string(strings.size()));
        }
        strings.push_back(ReplaceAll(ExpectText(tokens[1], where), "@VERSION@", version));
    });
    if (strings.size() != STRING_COUNT) {
        Fail(path + ": " + std::to_string(strings.size()) + " strings, expected " +
             std::to_string(STRING_COUNT));
    }
    return strings;
}

struct DialogItem {
    uint32_t style;
    int16_t x, y, width, height;
    uint16_t id;
    uint16_t classOrdinal;  // 0: the class is named by `className`
    std::string className;
    std::string text;
};

struct Dialog {
    uint32_t style;
    int16_t x, y, width, height;
    std::string title;
    uint16_t points;
    std::string face;
    std::vector<DialogItem> items;
};

// The standard control classes, stored as their ordinals.
const std::map<std::string, uint16_t> classOrdinals = {
    {"button", 0x0080},
    {"edit", 0x0081},
    {"static", 0x0082},
};

int16_t ParseCoordinate(const Token& token, const std::string& where) {
    return static_cast<int16_t>(ParseNumber(token, INT16_MIN, INT16_MAX, where));
}

uint32_t ParseStyle(const Token& token, const std::string& where) {
    return static_cast<uint32_t>(ParseNumber(token, 0, 0xFFFFFFFFL, where));
}

// dialogs.txt: "dialog" lines, each followed by the "item" lines of its
// controls.
std::map<std::string, Dialog> ReadDialogs(const std::string& path) {
    std::map<std::string, Dialog> dialogs;
    Dialog* current = nullptr;
    ForEachLine(path, [&](const std::vector<Token>& tokens, const std::string& where) {
        const std::string& kind = tokens[0].text;
        if (kind == "dialog" && tokens.size() == 10 && !tokens[1].quoted) {
            if (dialogs.count(tokens[1].text) != 0) {
                Fail(where + ": dialog " + tokens[1].text + " defined twice");
            }
            current = &dialogs[tokens[1].text];
            current->style = ParseStyle(tokens[2], where);
            current->x = ParseCoordinate(tokens[3], where);
            current->y = ParseCoordinate(tokens[4], where);
            current->width = ParseCoordinate(tokens[5], where);
            current->height = ParseCoordinate(tokens[6], where);
            current->title = ExpectText(tokens[7], where);
            current->points = static_cast<uint16_t>(ParseNumber(tokens[8], 1, 0xFFFF, where));
            current->face = ExpectText(tokens[9], where);
        } else if (kind == "item" && tokens.size() == 9 && current != nullptr) {
            DialogItem item{};
            item.id = static_cast<uint16_t>(ParseNumber(tokens[1], 0, 0xFFFF, where));
            if (tokens[2].quoted) {
                item.className = tokens[2].text;
                if (item.className.empty()) {
                    Fail(where + ": an empty class name");
                }
            } else if (classOrdinals.count(tokens[2].text) != 0) {
                item.classOrdinal = classOrdinals.at(tokens[2].text);
            } else {
                Fail(where + ": unknown control class " + tokens[2].text);
            }
            item.text = ExpectText(tokens[3], where);
            item.style = ParseStyle(tokens[4], where);
            item.x = ParseCoordinate(tokens[5], where);
            item.y = ParseCoordinate(tokens[6], where);
            item.width = ParseCoordinate(tokens[7], where);
            item.height = ParseCoordinate(tokens[8], where);
            current->items.push_back(item);
        } else {
            Fail(where + ": expected \"dialog NAME STYLE X Y WIDTH HEIGHT TITLE POINTS FACE\""
                         " or, after a dialog, \"item ID CLASS TEXT STYLE X Y WIDTH HEIGHT\"");
        }
    });
    return dialogs;
}

void PutWord(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutDword(Bytes& out, uint32_t value) {
    PutWord(out, static_cast<uint16_t>(value));
    PutWord(out, static_cast<uint16_t>(value >> 16));
}

// A NUL-terminated UTF-16 text; the source texts are ASCII.
void PutText(Bytes& out, const std::string& text) {
    for (char c : text) {
        PutWord(out, static_cast<uint8_t>(c));
    }
    PutWord(out, 0);
}

// DLGTEMPLATE with DS_SETFONT: no menu, the default class, the title, the
// font; then each DLGITEMTEMPLATE at a 4-byte boundary, with its class as an
// ordinal (0xFFFF, ordinal) or a name, its text, and no creation data.
Bytes BuildTemplate(const Dialog& dialog) {
    Bytes out;
    PutDword(out, dialog.style);
    PutDword(out, 0);  // extended style
    PutWord(out, static_cast<uint16_t>(dialog.items.size()));
    PutWord(out, static_cast<uint16_t>(dialog.x));
    PutWord(out, static_cast<uint16_t>(dialog.y));
    PutWord(out, static_cast<uint16_t>(dialog.width));
    PutWord(out, static_cast<uint16_t>(dialog.height));
    PutWord(out, 0);  // no menu
    PutWord(out, 0);  // the default dialog class
    PutText(out, dialog.title);
    PutWord(out, dialog.points);
    PutText(out, dialog.face);
    for (const DialogItem& item : dialog.items) {
        out.resize((out.size() + 3) & ~static_cast<size_t>(3), 0);
        PutDword(out, item.style);
        PutDword(out, 0);  // extended style
        PutWord(out, static_cast<uint16_t>(item.x));
        PutWord(out, static_cast<uint16_t>(item.y));
        PutWord(out, static_cast<uint16_t>(item.width));
        PutWord(out, static_cast<uint16_t>(item.height));
        PutWord(out, item.id);
        if (item.classOrdinal != 0) {
            PutWord(out, 0xFFFF);
            PutWord(out, item.classOrdinal);
        } else {
            PutText(out, item.className);
        }
        PutText(out, item.text);
        PutWord(out, 0);  // no creation data
    }
    out.resize(out.size() + TEMPLATE_TRAILER_SIZE, 0);
    return out;
}

const Dialog& FindDialog(const std::map<std::string, Dialog>& dialogs, const std::string& name) {
    auto found = dialogs.find(name);
    if (found == dialogs.end()) {
        Fail("dialogs.txt: no dialog named " + name);
    }
    return found->second;
}

void RequireSize(const std::string& what, size_t size, size_t expected) {
    if (size != expected) {
        Fail(what + " is " + std::to_string(size) + " bytes, expected " +
             std::to_string(expected));
    }
}

void RequireAtMost(const std::string& what, size_t size, size_t limit) {
    if (size > limit) {
        Fail(what + " is " + std::to_string(size) + " bytes, more than " +
             std::to_string(limit));
    }
}

// Raw deflate at level 9: no zlib or gzip wrapper, no checksum.
Bytes Deflate(const Bytes& input) {
    z_stream encoder{};
    if (deflateInit2(&encoder, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        Fail("deflateInit2 failed");
    }
    Bytes out(deflateBound(&encoder, static_cast<uLong>(input.size())));
    encoder.next_in = const_cast<Bytes::value_type*>(input.data());
    encoder.avail_in = static_cast<uInt>(input.size());
    encoder.next_out = out.data();
    encoder.avail_out = static_cast<uInt>(out.size());
    if (deflate(&encoder, Z_FINISH) != Z_STREAM_END) {
        Fail("deflate did not finish");
    }
    out.resize(encoder.total_out);
    deflateEnd(&encoder);
    return out;
}

// The stub decodes each stream from exactly its stated length: the final
// block must end within it, all of it must be used, and the output must be
// the input again.
void RequireRoundTrip(const std::string& what, const Bytes& stream, const Bytes& expected) {
    z_stream decoder{};
    if (inflateInit2(&decoder, -15) != Z_OK) {
        Fail("inflateInit2 failed");
    }
    Bytes out(expected.size() + 1);
    decoder.next_in = const_cast<Bytes::value_type*>(stream.data());
    decoder.avail_in = static_cast<uInt>(stream.size());
    decoder.next_out = out.data();
    decoder.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&decoder, Z_FINISH);
    bool exact = result == Z_STREAM_END && decoder.avail_in == 0 &&
                 decoder.total_out == expected.size() &&
                 std::equal(expected.begin(), expected.end(), out.begin());
    inflateEnd(&decoder);
    if (!exact) {
        Fail(what + " does not decode back to its input from exactly its length");
    }
}

// Everything the stub's data must never contain.
void RequireNoSignature(const Bytes& data) {
    static const uint8_t magic[SFX_MAGIC_SIZE] = SFX_MAGIC_BYTES;
    std::vector<Bytes> forbidden;
    for (uint32_t signature : {ZIP_LOCAL_SIGNATURE, ZIP_CENTRAL_SIGNATURE, ZIP_END_SIGNATURE, ZIP_SPANNED_MARKER,
                               ZIP_SINGLE_SEGMENT_SIGNATURE}) {
        forbidden.push_back({uint8_t(signature), uint8_t(signature >> 8), uint8_t(signature >> 16), uint8_t(signature >> 24)});
    }
    forbidden.push_back(Bytes(magic, magic + SFX_MAGIC_SIZE));
    for (const Bytes& pattern : forbidden) {
        auto found = std::search(data.begin(), data.end(), pattern.begin(), pattern.end());
        if (found != data.end()) {
            char hex[64];
            std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X", pattern[0], pattern[1],
                          pattern[2], pattern[3]);
            Fail("the resource data holds the signature " + std::string(hex) +
                 (pattern.size() > 4 ? "... (the header magic)" : "") + " at byte " +
                 std::to_string(found - data.begin()) + "; reword a text to move it");
        }
    }
}

struct Layout {
    std::vector<uint32_t> offsets;  // OFFSET_COUNT entries
    size_t stringPartSize;
    size_t firstDecodedSize;
    size_t secondDecodedSize;
    Bytes firstStream;
    size_t fillSize;
    Bytes secondStream;
    Bytes data;  // the whole of it as the stub holds it (little-endian)
};

Layout BuildLayout(const std::vector<std::string>& strings, const Bytes& mainTemplate,
                   const Bytes& passwordTemplate) {
    Layout layout;
    Bytes first;
    for (const std::string& text : strings) {
        layout.offsets.push_back(static_cast<uint32_t>(first.size()));
        first.insert(first.end(), text.begin(), text.end());
        first.push_back(0);
    }
    layout.offsets.push_back(static_cast<uint32_t>(first.size()));
    layout.stringPartSize = first.size();
    first.insert(first.end(), mainTemplate.begin(), mainTemplate.end());
    layout.firstDecodedSize = first.size();
    layout.secondDecodedSize = passwordTemplate.size();

    RequireAtMost("the first stream's decoded size", first.size(), RESOURCE_GUARD_OFFSET);
    RequireAtMost("the main template's start plus the copy start-up runs it from",
                  layout.stringPartSize + MAIN_TEMPLATE_COPY_SIZE, RESOURCE_STORE_SIZE);
    RequireAtMost("the password template", passwordTemplate.size(),
                  PASSWORD_TEMPLATE_BUFFER_SIZE);

    layout.firstStream = Deflate(first);
    layout.secondStream = Deflate(passwordTemplate);
    RequireRoundTrip("the first stream", layout.firstStream, first);
    RequireRoundTrip("the second stream", layout.secondStream, passwordTemplate);

    for (uint32_t offset : layout.offsets) {
        PutDword(layout.data, offset);
    }
    PutDword(layout.data, 0);
    layout.data.insert(layout.data.end(), layout.firstStream.begin(), layout.firstStream.end());
    layout.fillSize = (8 - layout.data.size() % 8) % 8;
    layout.data.resize(layout.data.size() + layout.fillSize, 0);
    layout.data.insert(layout.data.end(), layout.secondStream.begin(),
                       layout.secondStream.end());
    RequireNoSignature(layout.data);
    return layout;
}

// A braced list of `bytes`, closed by `ending`: a comma inside an
// initialiser, a semicolon at the end of a definition.
void PutByteList(std::ostringstream& out, const Bytes& bytes, char ending = ',') {
    out << "    {";
    for (size_t at = 0; at < bytes.size(); ++at) {
        out << (at % 16 == 0 ? "\n        " : " ") << static_cast<unsigned>(bytes[at]) << ',';
    }
    out << "\n    }" << ending << "\n";
}

std::string HeaderText(const Layout& layout) {
    std::ostringstream out;
    out << "// Generated by vellox-resgen from resources/strings.txt and resources/dialogs.txt.\n"
           "// The built-in resources as the stub holds them, and the sizes that unpack them.\n"
           "#pragma once\n\n"
           "#include <stddef.h>\n#include <stdint.h>\n\n"
        << "constexpr int32_t RESOURCE_OFFSET_COUNT = " << OFFSET_COUNT << ";\n"
        << "constexpr int32_t RESOURCE_STRING_PART_SIZE = " << layout.stringPartSize << ";\n"
        << "constexpr int32_t RESOURCE_FIRST_STREAM_SIZE = " << layout.firstStream.size() << ";\n"
        << "constexpr int32_t RESOURCE_FIRST_DECODED_SIZE = " << layout.firstDecodedSize << ";\n"
        << "constexpr int32_t RESOURCE_FILL_SIZE = " << layout.fillSize << ";\n"
        << "constexpr int32_t RESOURCE_SECOND_STREAM_SIZE = " << layout.secondStream.size() << ";\n"
        << "constexpr int32_t RESOURCE_SECOND_DECODED_SIZE = " << layout.secondDecodedSize << ";\n"
        << "constexpr int32_t RESOURCE_DATA_SIZE = " << layout.data.size() << ";\n\n"
           "// Offset table entries 0 to 51 start strings 0 to 51 in the decoded first\n"
           "// stream; entry 52 starts the main dialog template.\n"
           "struct ResourceData {\n"
           "    uint32_t offsets[RESOURCE_OFFSET_COUNT];\n"
           "    uint32_t zero;\n"
           "    unsigned char firstStream[RESOURCE_FIRST_STREAM_SIZE];\n";
    if (layout.fillSize != 0) {
        out << "    unsigned char fill[RESOURCE_FILL_SIZE];\n";
    }
    out << "    unsigned char secondStream[RESOURCE_SECOND_STREAM_SIZE];\n"
           "};\n"
           "static_assert(offsetof(ResourceData, secondStream) % 8 == 0 &&\n"
           "                  offsetof(ResourceData, secondStream) + RESOURCE_SECOND_STREAM_SIZE ==\n"
           "                      RESOURCE_DATA_SIZE,\n"
           "              \"laid out as generated, the second stream at an 8-byte boundary\");\n\n"
           "extern const ResourceData resourceData;\n";
    return out.str();
}

std::string SourceText(const Layout& layout) {
    std::ostringstream out;
    out << "// Generated by vellox-resgen from resources/strings.txt and resources/dialogs.txt.\n"
           "#include \"resources/resource_data.h\"\n\n"
           "alignas(8) const ResourceData resourceData = {\n"
           "    {";
    for (size_t at = 0; at < layout.offsets.size(); ++at) {
        out << (at % 10 == 0 ? "\n        " : " ") << layout.offsets[at] << ',';
    }
    out << "\n    },\n    0,\n";
    PutByteList(out, layout.firstStream);
    if (layout.fillSize != 0) {
        PutByteList(out, Bytes(layout.fillSize, 0));
    }
    PutByteList(out, layout.secondStream);
    out << "};\n";
    return out.str();
}

std::string MainTemplateText(const Bytes& mainTemplate) {
    std::ostringstream out;
    out << "// Generated by vellox-resgen from resources/dialogs.txt.\n"
           "// The main dialog template as the stub unpacks it, for the start-up bench.\n"
           "#pragma once\n\n"
           "alignas(4) static const unsigned char mainDialogTemplate["
        << mainTemplate.size() << "] =\n";
    PutByteList(out, mainTemplate, ';');
    return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::remove(path.c_str());
        Fail("cannot write " + path);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        Fail("usage: vellox-resgen SOURCE_DIR VERSION OUTPUT.cpp OUTPUT.h [MAIN_TEMPLATE.h]");
    }
    const std::string sourceDir = argv[1];
    const std::string version = argv[2];
    if (version.empty() || version.find_first_not_of("0123456789.") != std::string::npos) {
        Fail("the version must be digits and dots, not \"" + version + "\"");
    }

    std::vector<std::string> strings = ReadStrings(sourceDir + "/strings.txt", version);
    std::map<std::string, Dialog> dialogs = ReadDialogs(sourceDir + "/dialogs.txt");
    if (dialogs.size() != 2) {
        Fail("dialogs.txt: expected the dialogs main and password only");
    }
    Bytes mainTemplate = BuildTemplate(FindDialog(dialogs, "main"));
    Bytes passwordTemplate = BuildTemplate(FindDialog(dialogs, "password"));
    RequireSize("the main dialog template", mainTemplate.size(), MAIN_TEMPLATE_SIZE);
    RequireSize("the password dialog template", passwordTemplate.size(), PASSWORD_TEMPLATE_SIZE);

    Layout layout = BuildLayout(strings, mainTemplate, passwordTemplate);
    WriteWholeFile(argv[3], SourceText(layout));
    WriteWholeFile(argv[4], HeaderText(layout));
    if (argc == 6) {
        WriteWholeFile(argv[5], MainTemplateText(mainTemplate));
    }
    return 0;
}
