// Hostile archives: names that would leave the unzip-to folder, entries that
// collide, header fields that lie, archives cut at every record, broken
// deflate streams, methods and encryption the extractor does not support.
// Each case says what a person must see afterwards: the one message box (or
// none), and exactly what the unzip-to folder holds, where the file keep.txt
// was before the run and must still be, byte for byte, unless the case
// replaces it with a good entry.
//
// Header-only: the Windows tests run every case through the real program,
// the native tests through the engine under the sanitizers.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/common/aes_records.h"
#include "tests/common/zip_records.h"

namespace hostile {

using engine_test::Crc32Of;
using engine_test::Decrypt;
using engine_test::Deflate;
using engine_test::Encrypt;
using engine_test::Entry;
using engine_test::Pattern;
using engine_test::ZipEntry;

const char kKeptName[] = "keep.txt";
const char kKeptContent[] = "older file\r\n";
const char kPassword[] = "password";

const char kInvalidHeader[] = "Invalid ZIP header.  Possible cause: file transfer error.";
const char kUnsupportedMethod[] = "Unsupported compression method";
const char kNoPassword[] = "No password specified";
const char kWrongPassword[] = "Incorrect password specified";
const char kNameTooLong[] =
    "Zip contains filenames longer than are allowed by\nWindows. Vellox Self-Extractor cannot process this\nZip file.";

// A file, or a folder when the name ends in "\", in the unzip-to folder.
struct File {
    std::string name;
    std::string content;
};

struct Case {
    std::string name;
    std::string archive;
    std::string message;      // the one box's text; "" when the run completes without one
    std::vector<File> files;  // the unzip-to folder afterwards, keep.txt aside unless listed
    std::string password;     // entered before the run; "" for none
};

// Where a run puts things, as the program names them in its messages.
struct Places {
    std::string folder;   // the unzip-to folder
    std::string package;  // the package file
};

namespace detail {

inline std::string Hex8(uint32_t value) {
    char text[9];
    snprintf(text, sizeof text, "%08x", value);
    return text;
}

inline std::string Target(const Places& places, std::string name) {
    for (char& c : name) {
        if (c == '/') c = '\\';
    }
    return places.folder + "\\" + name;
}

inline std::string BadCrc(const Places& places, const std::string& name, const std::string& written,
                          uint32_t expected) {
    return "ZIP damaged: file " + Target(places, name) + ": Bad CRC " + Hex8(Crc32Of(written)) +
           " (should be " + Hex8(expected) + ").  Possible cause: file transfer error.";
}

inline std::string ReadError(const Places& places, int code) {
    return "Error reading " + places.package + ".  Possible cause: bad disk or file transfer error. <" +
           std::to_string(code) + ">";
}

inline std::string Unsafe(const std::string& name) {
    return "Unsafe file name in Zip: " + name + ".  Unzip operation cancelled.";
}

// An entry refused before anything is made for it; the message names it as stored.
inline std::string AesRefused(const std::string& name, int problem) {
    return "Cannot unzip " + name + ": " + ZipAesProblemText(problem) + ".";
}

inline std::string Unsupported(const std::string& name, uint16_t method) {
    return std::string(kUnsupportedMethod) + " " + std::to_string(method) + " (" + ZipMethodName(method) + ") in file " + name;
}

inline std::string AesDamaged(const Places& places, const std::string& name) {
    return "ZIP damaged: file " + Target(places, name) +
           ": the authentication code does not match: the file was changed or damaged.  Possible cause: file transfer error.";
}

inline std::string CannotCreate(const std::string& path) {
    return "Can't create output file: " + path;
}

// Offsets of the local header's fields, counted from its signature.
enum LocalField {
    LOCAL_FLAGS = 6,
    LOCAL_METHOD = 8,
    LOCAL_CRC = 14,
    LOCAL_COMPRESSED = 18,
    LOCAL_UNCOMPRESSED = 22,
    LOCAL_NAME_LENGTH = 26,
    LOCAL_EXTRA_LENGTH = 28,
    LOCAL_HEADER_END = 30,
};
enum { CENTRAL_NAME_LENGTH = 28, CENTRAL_COMMENT_LENGTH = 32, CENTRAL_HEADER_END = 46, END_RECORD_SIZE = 22 };

inline std::string Patched16(std::string bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
    return bytes;
}

inline std::string Patched32(std::string bytes, size_t offset, uint32_t value) {
    return Patched16(Patched16(bytes, offset, static_cast<uint16_t>(value)), offset + 2,
                     static_cast<uint16_t>(value >> 16));
}

// Three sentences: long enough to cut and damage, short enough to read.
inline std::string Text() {
    std::string text;
    for (int i = 0; i < 3; ++i) text += "The quick brown fox jumps over the lazy dog.\r\n";
    return text;
}

}  // namespace detail

// Each name is refused before anything is made for it; the entry before it
// stays, the one after it is never reached.
inline std::vector<Case> UnsafeNameCases(const Places&) {
    using namespace detail;
    const std::vector<std::string> names = {
        "../evil.txt", "..\\evil.txt", "a/../../evil.txt", "..", "...",
        "//server/share/x.txt", "\\\\server\\share\\x.txt", "\\\\?\\C:\\x.txt",
        "C:evil.txt", "C:/evil.txt", "a.txt:stream",
        "CON", "nul.txt", "Nul .txt", "sub/aux", "COM1.log", "lpt9", "COM0", "CONIN$", "conout$.txt",
        "name.", "name ", "dir./x.txt", "dir /x.txt",
        std::string("a\x01z.txt"), "tab\there.txt",
        "*.txt", "a?b.txt", "quote\".txt", "less<.txt", "more>.txt", "pipe|.txt",
    };
    std::vector<Case> cases;
    for (const std::string& name : names) {
        cases.push_back({"unsafe name \"" + name + "\"",
                         engine_test::Archive({Entry("before.txt", "before"), Entry(name, "x"), Entry("after.txt", "after")}),
                         Unsafe(name), {{"before.txt", "before"}}, ""});
    }
    return cases;
}

// Names flagged as UTF-8 (bit 11) are judged by the same rule in their UTF-16
// form, and bytes that are not UTF-8 are refused alike. The message shows the
// name in the ANSI code page (these characters are in 1252's range), or the
// stored bytes when they are not UTF-8.
inline std::vector<Case> UnsafeUtf8NameCases(const Places&) {
    using namespace detail;
    struct Utf8Name {
        std::string stored;
        std::string shown;
    };
    const std::vector<Utf8Name> names = {
        {"caf\xe9.txt", "caf\xe9.txt"},                               // Latin-1, not UTF-8
        {"\xc0\xaf" "evil.txt", "\xc0\xaf" "evil.txt"},             // "/" in an overlong form
        {"\xed\xa0\x80.txt", "\xed\xa0\x80.txt"},                 // a surrogate
        {"cut\xe6\x97", "cut\xe6\x97"},                             // a character cut off
        {"\xc3\x9cn\xc3\xaf/../../evil.txt", "\xdcn\xef/../../evil.txt"},
        {"\xc3\x84rger/CON.txt", "\xc4rger/CON.txt"},
        {"COM\xc2\xb9.txt", "COM\xb9.txt"},                          // a superscript digit
        {"a:\xc3\xbc.txt", "a:\xfc.txt"},
        {"\xc3\xa9t\xc3\xa9.", "\xe9t\xe9."},
    };
    std::vector<Case> cases;
    for (const Utf8Name& name : names) {
        ZipEntry unsafe = Entry(name.stored, "x");
        unsafe.flags = 0x0800;
        cases.push_back({"unsafe UTF-8 name \"" + name.shown + "\"",
                         engine_test::Archive({Entry("before.txt", "before"), unsafe, Entry("after.txt", "after")}),
                         Unsafe(name.shown), {{"before.txt", "before"}}, ""});
    }
    return cases;
}

inline std::vector<Case> CollisionCases(const Places& places) {
    using namespace detail;
    using engine_test::Archive;
    ZipEntry damaged = Entry("a.txt", "two");
    damaged.crc = 0xBAD0C0DE;
    ZipEntry damagedKeep = Entry(kKeptName, "newer file\r\n");
    damagedKeep.crc = 0xBAD0C0DE;
    const std::string longer = Pattern(4000, 7);
    ZipEntry brokenKeep = Entry(kKeptName, longer, 8);
    brokenKeep.data = Deflate(longer).substr(0, 100);
    // The data and CRC of "new", a header that claims 100 bytes.
    ZipEntry shortKeep = Entry(kKeptName, "new");
    shortKeep.uncompressedSize = 100;
    return {
        {"a name twice: the later copy wins", Archive({Entry("a.txt", "one"), Entry("a.txt", "two")}), "",
         {{"a.txt", "two"}}, ""},
        {"a name twice, the later copy damaged: the earlier one stays",
         Archive({Entry("a.txt", "one"), damaged}), BadCrc(places, "a.txt", "two", 0xBAD0C0DE),
         {{"a.txt", "one"}}, ""},
        {"a good entry over the existing file replaces it", Archive({Entry(kKeptName, "newer file\r\n")}), "",
         {{kKeptName, "newer file\r\n"}}, ""},
        {"a damaged entry over the existing file leaves it", Archive({damagedKeep}),
         BadCrc(places, kKeptName, "newer file\r\n", 0xBAD0C0DE), {}, ""},
        {"a broken deflate stream over the existing file leaves it", Archive({brokenKeep}),
         BadCrc(places, kKeptName, "", Crc32Of(longer)), {}, ""},
        {"an entry shorter than its header says, over the existing file, leaves it", Archive({shortKeep}),
         kInvalidHeader, {}, ""},
        {"a file, then a folder of its name", Archive({Entry("x", "file"), Entry("x/", "")}), "",
         {{"x", "file"}}, ""},
        {"a file, then a file inside a folder of its name", Archive({Entry("x", "file"), Entry("x/inner.txt", "in")}),
         CannotCreate(Target(places, "x/inner.txt")), {{"x", "file"}}, ""},
        {"a folder, then a file of its name", Archive({Entry("y/", ""), Entry("y", "data")}),
         CannotCreate(Target(places, "y")), {{"y\\", ""}}, ""},
        {"a folder named like the existing file", Archive({Entry(std::string(kKeptName) + "/", "")}), "", {}, ""},
    };
}

inline std::vector<Case> HeaderLieCases(const Places& places) {
    using namespace detail;
    using engine_test::Archive;
    using engine_test::LocalRecord;
    const std::string text = Text();
    const uint32_t crc = Crc32Of(text);
    const std::string a = LocalRecord(Entry("a.txt", text));
    const std::string b = LocalRecord(Entry("b.txt", "bee"));
    const std::string tail = Archive({});  // an end record alone
    std::vector<Case> cases;
    cases.push_back({"a name length running past the end", Patched16(a, LOCAL_NAME_LENGTH, 200),
                     ReadError(places, 1), {}, ""});
    cases.push_back({"a name length over 200", Patched16(a, LOCAL_NAME_LENGTH, 0xFFFF) + tail, kNameTooLong, {}, ""});
    std::string shortName = (".txt" + text).substr(0, text.size());
    cases.push_back({"a name length too small", Patched16(a, LOCAL_NAME_LENGTH, 1) + b + tail,
                     BadCrc(places, "a", shortName, crc), {{"a", shortName}}, ""});
    cases.push_back({"an extra length running past the end", Patched16(a, LOCAL_EXTRA_LENGTH, 0xFFFF) + b + tail,
                     ReadError(places, 2), {{"a.txt", ""}}, ""});
    ZipEntry withExtra = Entry("a.txt", text);
    withExtra.extra = "EXTRAXTR";
    std::string extraAsData = (withExtra.extra + text).substr(0, text.size());
    cases.push_back({"an extra length too small", Patched16(LocalRecord(withExtra), LOCAL_EXTRA_LENGTH, 0) + b + tail,
                     BadCrc(places, "a.txt", extraAsData, crc), {{"a.txt", extraAsData}}, ""});
    cases.push_back({"a compressed size reaching into the next record",
                     Patched32(a, LOCAL_COMPRESSED, static_cast<uint32_t>(text.size() + 10)) + b + tail,
                     kInvalidHeader, {{"a.txt", text}}, ""});
    cases.push_back({"a compressed size past the end", Patched32(a, LOCAL_COMPRESSED, 0x7FFFFFF0) + b + tail,
                     ReadError(places, 2), {{"a.txt", ""}}, ""});
    std::string cut = text.substr(0, text.size() - 20);
    cases.push_back({"a compressed size too small",
                     Patched32(a, LOCAL_COMPRESSED, static_cast<uint32_t>(cut.size())) + b + tail,
                     BadCrc(places, "a.txt", cut, crc), {{"a.txt", cut}}, ""});
    for (uint16_t method : {0, 8}) {
        ZipEntry small = Entry("a.txt", text, method);
        small.uncompressedSize = 10;
        cases.push_back({std::string("an uncompressed size too small, ") + (method ? "deflated" : "stored"),
                         Archive({small, Entry("b.txt", "bee")}), BadCrc(places, "a.txt", text.substr(0, 10), crc),
                         {{"a.txt", text.substr(0, 10)}}, ""});
    }
    // More output than the header declares is damage, even when the CRC of
    // the declared part agrees: nothing replaces the older file.
    for (uint16_t method : {0, 8}) {
        const char* how = method ? ", deflated" : ", stored";
        ZipEntry hidden = Entry("a.txt", text, method);
        hidden.uncompressedSize = 0;
        hidden.crc = 0;
        cases.push_back({std::string("size 0 and CRC 0 over data") + how, Archive({hidden, Entry("b.txt", "bee")}),
                         kInvalidHeader, {{"a.txt", ""}}, ""});
        hidden.name = kKeptName;
        cases.push_back({std::string("size 0 and CRC 0 over data, over the older file") + how, Archive({hidden}),
                         kInvalidHeader, {}, ""});
    }
    cases.push_back({"both sizes 0xFFFFFFFF",
                     Patched32(Patched32(a, LOCAL_COMPRESSED, 0xFFFFFFFF), LOCAL_UNCOMPRESSED, 0xFFFFFFFF) + tail,
                     ReadError(places, 2), {{"a.txt", ""}}, ""});
    cases.push_back({"an uncompressed size of 0xFFFFFFFF", Patched32(a, LOCAL_UNCOMPRESSED, 0xFFFFFFFF) + b + tail, "",
                     {{"a.txt", text}, {"b.txt", "bee"}}, ""});
    cases.push_back({"the encryption flag on a plain entry", Patched16(a, LOCAL_FLAGS, 1) + tail, kNoPassword, {}, ""});
    ZipEntry folderWithData = Entry("d/", "");
    folderWithData.data = "junk!";
    ZipEntry folderWithSizes = folderWithData;
    folderWithSizes.name = "e/";
    folderWithSizes.uncompressedSize = 5;
    cases.push_back({"folder entries carrying data", Archive({folderWithData, folderWithSizes, Entry("b.txt", "bee")}),
                     "", {{"b.txt", "bee"}, {"d\\", ""}, {"e\\", ""}}, ""});
    std::string central = engine_test::CentralRecord(Entry("a.txt", text), 0);
    std::string end = engine_test::EndRecord(1, static_cast<uint32_t>(central.size()),
                                             static_cast<uint32_t>(a.size()));
    cases.push_back({"a central name length over 200", a + Patched16(central, CENTRAL_NAME_LENGTH, 201) + end,
                     kNameTooLong, {{"a.txt", text}}, ""});
    cases.push_back({"a central comment length past the end",
                     a + Patched16(central, CENTRAL_COMMENT_LENGTH, 0xFFFF) + end, ReadError(places, 9),
                     {{"a.txt", text}}, ""});
    cases.push_back({"an end record comment length past the end",
                     a + central + Patched16(end, END_RECORD_SIZE - 2, 0xFFFF), "", {{"a.txt", text}}, ""});
    return cases;
}

// One archive cut at each boundary of its records and fields: a folder, a
// stored file, a deflated file with a data descriptor, the central directory
// and an end record with a comment.
inline std::vector<Case> TruncationCases(const Places& places) {
    using namespace detail;
    const std::string alpha = "alpha";
    const std::string beta = Pattern(600, 5);
    std::vector<ZipEntry> entries = {Entry("d/", ""), Entry("d/a.txt", alpha), Entry("b.txt", beta, 8, 8)};
    const std::string whole = engine_test::Archive(entries, "end");
    const size_t local1 = 0;
    const size_t local2 = engine_test::LocalRecord(entries[0]).size();
    const size_t local3 = local2 + engine_test::LocalRecord(entries[1]).size();
    const size_t betaSize = Deflate(beta).size();
    const size_t central = local3 + engine_test::LocalRecord(entries[2]).size();
    const size_t end = whole.size() - END_RECORD_SIZE - 3;
    const File folder = {"d\\", ""};
    const File a = {"d\\a.txt", alpha};
    const File b = {"b.txt", beta};
    struct Cut {
        const char* where;
        size_t at;
        std::string message;
        std::vector<File> files;
    };
    const std::vector<Cut> cuts = {
        {"nothing at all", 0, ReadError(places, 9), {}},
        {"inside the first signature", 2, ReadError(places, 9), {}},
        {"after a local signature", local1 + 4, ReadError(places, 4), {}},
        {"after a local header", local1 + LOCAL_HEADER_END, ReadError(places, 1), {}},
        {"after a folder entry", local2, ReadError(places, 9), {folder}},
        {"inside a local header", local2 + 17, ReadError(places, 4), {folder}},
        {"after a name", local2 + LOCAL_HEADER_END + 7, ReadError(places, 2), {folder, {"d\\a.txt", ""}}},
        {"inside stored data", local2 + LOCAL_HEADER_END + 9, ReadError(places, 2), {folder, {"d\\a.txt", ""}}},
        {"after stored data", local3, ReadError(places, 9), {folder, a}},
        {"inside deflated data", local3 + LOCAL_HEADER_END + 5 + betaSize / 2, ReadError(places, 2),
         {folder, a, {"b.txt", ""}}},
        {"before a data descriptor", local3 + LOCAL_HEADER_END + 5 + betaSize, ReadError(places, 9), {folder, a, b}},
        {"inside a data descriptor", central - 6, ReadError(places, 9), {folder, a, b}},
        {"after a central signature", central + 4, ReadError(places, 6), {folder, a, b}},
        {"after a central header", central + CENTRAL_HEADER_END, ReadError(places, 1), {folder, a, b}},
        {"after a central entry", central + CENTRAL_HEADER_END + 2, ReadError(places, 9), {folder, a, b}},
        {"at the end record", end, ReadError(places, 9), {folder, a, b}},
        {"after the end signature", end + 4, ReadError(places, 7), {folder, a, b}},
        {"inside the end record", end + 12, ReadError(places, 7), {folder, a, b}},
        {"inside the comment", whole.size() - 1, "", {folder, a, b}},
        {"nowhere", whole.size(), "", {folder, a, b}},
    };
    std::vector<Case> cases;
    for (const Cut& c : cuts) {
        cases.push_back({std::string("cut ") + c.where, whole.substr(0, c.at), c.message, c.files, ""});
    }
    return cases;
}

inline std::vector<Case> DescriptorCases(const Places&) {
    using namespace detail;
    using engine_test::Archive;
    using engine_test::LocalRecord;
    const std::string text = Text();
    const std::string tail = Archive({});
    std::vector<Case> cases;
    cases.push_back({"data descriptors with their signature",
                     Archive({Entry("a.txt", text, 0, 8), Entry("b.txt", text, 8, 8), Entry("d/", "", 0, 8)}), "",
                     {{"a.txt", text}, {"b.txt", text}, {"d\\", ""}}, ""});
    // The walker passes over 16 bytes: 4 of the next record go with them.
    std::string unsigned12 = LocalRecord(Entry("a.txt", text, 0, 8));
    unsigned12.erase(unsigned12.size() - 16, 4);
    cases.push_back({"a data descriptor without its signature", unsigned12 + LocalRecord(Entry("b.txt", "bee")) + tail,
                     kInvalidHeader, {{"a.txt", text}}, ""});
    // A writer that streams puts the sizes and the CRC in the descriptor
    // alone: the header announces an empty file, and the data after it is no
    // record. Stored, the empty file is made first; a deflate stream cannot
    // be empty, so a deflated one is refused before its file is made.
    for (uint16_t method : {0, 8}) {
        ZipEntry streamed = Entry("a.txt", text, method, 8);
        std::string record = LocalRecord(streamed);
        record = Patched32(Patched32(Patched32(record, LOCAL_CRC, 0), LOCAL_COMPRESSED, 0), LOCAL_UNCOMPRESSED, 0);
        std::vector<File> left;
        if (method == 0) left = {{"a.txt", ""}};
        cases.push_back({std::string("sizes and CRC in the descriptor alone, ") + (method ? "deflated" : "stored"),
                         record + tail, kInvalidHeader, left, ""});
    }
    // Over an existing file the descriptor is read before the file is
    // replaced: the empty file the header describes does not replace it.
    ZipEntry streamedKept = Entry(kKeptName, text, 8, 8);
    std::string streamedRecord = LocalRecord(streamedKept);
    streamedRecord = Patched32(Patched32(Patched32(streamedRecord, LOCAL_CRC, 0), LOCAL_COMPRESSED, 0),
                               LOCAL_UNCOMPRESSED, 0);
    cases.push_back({"sizes and CRC in the descriptor alone, over the existing file", streamedRecord + tail,
                     kInvalidHeader, {}, ""});
    cases.push_back({"a good entry with a data descriptor over the existing file",
                     Archive({Entry(kKeptName, text, 8, 8), Entry("b.txt", "bee")}), "",
                     {{kKeptName, text}, {"b.txt", "bee"}}, ""});
    return cases;
}

inline std::vector<Case> InflateCases(const Places& places) {
    using namespace detail;
    using engine_test::Archive;
    const std::string text = Pattern(5000, 6);
    const uint32_t crc = Crc32Of(text);
    auto withData = [&](const std::string& data) {
        ZipEntry entry = Entry("a.txt", text, 8);
        entry.data = data;
        return Archive({entry, Entry("b.txt", "bee")});
    };
    std::string stored = text.substr(0, 100);
    std::string notFinal = std::string("\x00", 1) + "\x64\x00\x9b\xff" + stored;
    // Every broken stream leaves nothing: the decoder's window, less than
    // 32 KiB here, never reaches the file.
    return {
        {"a block of the reserved type", withData(std::string("\x07\x00", 2)), BadCrc(places, "a.txt", "", crc),
         {{"a.txt", ""}}, ""},
        {"a distance too far back", withData(std::string("\x03\x02\x00", 3)), BadCrc(places, "a.txt", "", crc),
         {{"a.txt", ""}}, ""},
        {"no final block", withData(notFinal), BadCrc(places, "a.txt", "", crc), {{"a.txt", ""}}, ""},
        {"a stored block whose length check fails", withData(std::string("\x01\x05\x00\x05\x00", 5) + "12345"),
         BadCrc(places, "a.txt", "", crc), {{"a.txt", ""}}, ""},
        {"bytes after the final block", withData(Deflate(text) + "TRAILING BYTES"), "",
         {{"a.txt", text}, {"b.txt", "bee"}}, ""},
    };
}

// Ten MiB of zeros, deflated to a few KiB, in an entry that declares 1,000
// bytes: the file gets 1,000 and the decoder stops there.
inline std::vector<Case> BombCases(const Places& places) {
    using namespace detail;
    const std::string zeros(10u << 20, '\0');
    ZipEntry bomb = Entry("bomb.bin", zeros, 8);
    bomb.uncompressedSize = 1000;
    return {{"a deflate bomb declaring 1,000 bytes", engine_test::Archive({bomb}),
             BadCrc(places, "bomb.bin", zeros.substr(0, 1000), Crc32Of(zeros)), {{"bomb.bin", zeros.substr(0, 1000)}},
             ""}};
}

inline std::vector<Case> MethodCases(const Places&) {
    using namespace detail;
    std::vector<Case> cases;
    // Judged before anything is made for the entry: no empty file is left.
    for (uint16_t method : {1, 6, 9, 12, 14, 19, 93, 95, 98}) {
        ZipEntry entry = Entry("m.bin", "plain", method);
        entry.data = "not plain: some other method's data";
        cases.push_back({"method " + std::to_string(method), engine_test::Archive({entry}), Unsupported("m.bin", method),
                         {}, ""});
    }
    ZipEntry overKept = Entry(kKeptName, "newer", 12);
    cases.push_back({"an unsupported method over the existing file", engine_test::Archive({overKept}),
                     Unsupported(kKeptName, 12), {}, ""});
    ZipEntry encrypted = Entry("m.bin", "plain", 14, ZIP_FLAG_ENCRYPTED);
    encrypted.data = Encrypt("LZMA data", kPassword, static_cast<unsigned char>(Crc32Of("plain") >> 24));
    cases.push_back({"an unsupported method, encrypted", engine_test::Archive({encrypted}), Unsupported("m.bin", 14),
                     {}, ""});
    return cases;
}

inline std::vector<Case> EncryptionCases(const Places& places) {
    using namespace detail;
    using engine_test::Archive;
    const std::string text = Text();
    const uint32_t crc = Crc32Of(text);
    const unsigned char check = static_cast<unsigned char>(crc >> 24);
    ZipEntry good = Entry("a.txt", text, 0, 1);
    good.data = Encrypt(text, kPassword, check);
    ZipEntry strong = Entry("a.txt", text, 0, 0x41);
    strong.data = Encrypt(text, "a key of another cipher", static_cast<unsigned char>(check ^ 0x5A));
    ZipEntry shortHeader = Entry("a.txt", text, 0, 1);
    shortHeader.data = good.data->substr(0, 5);
    std::string lastEntry = engine_test::LocalRecord(good);
    lastEntry.resize(lastEntry.size() - text.size() - 7);  // 5 bytes of the header are left
    // Another password whose key stream happens to turn the header's last
    // byte into the check byte: the entry decrypts, to the wrong bytes.
    ZipEntry lucky = good;
    int attempt = 0;
    do {
        lucky.data = Encrypt(text, "another password " + std::to_string(attempt++), check);
    } while (Decrypt(lucky.data->substr(0, 12), kPassword)[11] != static_cast<char>(check));
    const std::string luckyPlain = Decrypt(*lucky.data, kPassword).substr(12);
    ZipEntry luckyKept = lucky;
    // The 12-byte header and nothing behind it: no deflate stream at all.
    ZipEntry headerOnly = Entry("a.txt", "", ZIP_METHOD_DEFLATED, 1);
    headerOnly.data = Encrypt("", kPassword, 0);
    luckyKept.name = kKeptName;
    // Stronger encryption is not recognised: the extractor takes its data for
    // traditional encryption, whose check byte then decides.
    const std::string strongPlain = Decrypt(*strong.data, kPassword);
    const std::string strongMessage = strongPlain[11] == static_cast<char>(check)
                                          ? BadCrc(places, "a.txt", strongPlain.substr(12), crc)
                                          : kWrongPassword;
    return {
        {"the right password", Archive({good}), "", {{"a.txt", text}}, kPassword},
        {"strong encryption, no password", Archive({strong}), kNoPassword, {}, ""},
        {"an encryption header longer than the entry", Archive({shortHeader}), kInvalidHeader, {}, kPassword},
        {"an encryption header cut by the end of the archive", lastEntry, ReadError(places, 14), {}, kPassword},
        // Damaged whatever the password: refused before one is needed.
        {"a deflated entry of its encryption header alone", Archive({headerOnly}), kInvalidHeader, {}, ""},
        {"a wrong password that passes the check byte", Archive({lucky}), BadCrc(places, "a.txt", luckyPlain, crc),
         {{"a.txt", luckyPlain}}, kPassword},
        {"a wrong password that passes the check byte, over the existing file", Archive({luckyKept}),
         BadCrc(places, kKeptName, luckyPlain, crc), {}, kPassword},
        {"strong encryption with a password", Archive({strong}), strongMessage,
         strongMessage == kWrongPassword ? std::vector<File>{} : std::vector<File>{{"a.txt", strongPlain.substr(12)}},
         kPassword},
    };
}

// AES entries: good ones at each strength, AE-1 and AE-2, stored and
// deflated; then every way one can lie. Nothing of a refused entry is left,
// and keep.txt stays as it was.
inline std::vector<Case> AesCases(const Places& places) {
    using namespace detail;
    using engine_test::AesEntry;
    using engine_test::AesExtra;
    using engine_test::Archive;
    const std::string text = Text();
    const std::string big = Pattern(70000, 5);  // more than two input blocks
    ZipEntry traditional = Entry("t.txt", text, 0, ZIP_FLAG_ENCRYPTED);
    traditional.data = Encrypt(text, kPassword, static_cast<unsigned char>(Crc32Of(text) >> 24));
    std::vector<Case> cases;
    for (int strength = 1; strength <= 3; ++strength) {
        cases.push_back({"AES-" + std::to_string(ZipAesKeySize(strength) * 8) + " beside traditional and plain entries",
                         Archive({AesEntry("s.txt", text, 0, kPassword, strength),
                                  AesEntry("d.bin", big, 8, kPassword, strength, ZIP_AES_AE2),
                                  AesEntry("e.txt", "", 0, kPassword, strength), Entry("plain.txt", "plain"),
                                  traditional}),
                         "", {{"d.bin", big}, {"e.txt", ""}, {"plain.txt", "plain"}, {"s.txt", text}, {"t.txt", text}},
                         kPassword});
    }
    ZipEntry described = AesEntry("a.txt", text, 8, kPassword);
    described.flags |= ZIP_FLAG_DESCRIPTOR;
    cases.push_back({"AES with a data descriptor", Archive({described}), "", {{"a.txt", text}}, kPassword});
    ZipEntry over = AesEntry(kKeptName, text, 8, kPassword);
    cases.push_back({"AES over the existing file", Archive({over}), "", {{kKeptName, text}}, kPassword});

    auto flipped = [](ZipEntry entry, size_t at) {
        (*entry.data)[at] ^= 0x10;
        return entry;
    };
    const ZipEntry good = AesEntry("a.txt", text, 0, kPassword);
    const size_t size = good.data->size();
    const size_t verifierAt = ZipAesSaltSize(3);
    cases.push_back({"a flipped byte in the authentication code", Archive({flipped(good, size - 1)}),
                     AesDamaged(places, "a.txt"), {}, kPassword});
    cases.push_back({"a flipped byte in the data", Archive({flipped(good, verifierAt + 10)}),
                     AesDamaged(places, "a.txt"), {}, kPassword});
    ZipEntry keptFlipped = flipped(good, verifierAt + 10);
    keptFlipped.name = kKeptName;
    cases.push_back({"a flipped byte in the data, over the existing file", Archive({keptFlipped}),
                     AesDamaged(places, kKeptName), {}, kPassword});
    cases.push_back({"a flipped byte in the verifier", Archive({flipped(good, verifierAt)}), kWrongPassword, {},
                     kPassword});
    cases.push_back({"a wrong password", Archive({AesEntry("a.txt", text, 0, "not the password")}), kWrongPassword,
                     {}, kPassword});
    cases.push_back({"no password", Archive({good}), kNoPassword, {}, ""});
    ZipEntry wrongCrc = good;
    wrongCrc.crc = Crc32Of(text) ^ 1;
    cases.push_back({"AE-1 with a wrong CRC-32", Archive({wrongCrc}), BadCrc(places, "a.txt", text, Crc32Of(text) ^ 1),
                     {}, kPassword});
    ZipEntry ae2Crc = AesEntry("a.txt", text, 0, kPassword, 3, ZIP_AES_AE2);
    ae2Crc.crc = 0x12345678;
    cases.push_back({"AE-2 with a CRC-32 that is not 0 and wrong", Archive({ae2Crc}),
                     BadCrc(places, "a.txt", text, 0x12345678), {}, kPassword});

    struct Lie {
        const char* name;
        std::string extra;
        std::string expected;
    };
    const Lie lies[] = {
        {"strength 0", AesExtra(1, 0, 0), AesRefused("a.txt", ZIP_AES_BAD_STRENGTH)},
        {"strength 4", AesExtra(1, 4, 0), AesRefused("a.txt", ZIP_AES_BAD_STRENGTH)},
        {"vendor version 3", AesExtra(3, 3, 0), AesRefused("a.txt", ZIP_AES_BAD_VERSION)},
        {"vendor id other than AE", Patched16(AesExtra(1, 3, 0), 6, 0x4241), AesRefused("a.txt", ZIP_AES_BAD_VENDOR)},
        {"a field of 8 bytes", AesExtra(1, 3, 0, 8) + "x", AesRefused("a.txt", ZIP_AES_FIELD_SIZE_WRONG)},
        {"method 99 without the field", "", AesRefused("a.txt", ZIP_AES_NO_FIELD)},
        {"the field cut by the extra field's end", AesExtra(1, 3, 0).substr(0, 9), AesRefused("a.txt", ZIP_AES_NO_FIELD)},
        {"inner method LZMA", AesExtra(1, 3, 14), Unsupported("a.txt", 14)},
        {"inner method BZip2", AesExtra(1, 3, 12), Unsupported("a.txt", 12)},
        {"AES inside AES", AesExtra(1, 3, ZIP_METHOD_AES), Unsupported("a.txt", ZIP_METHOD_AES)},
    };
    for (const Lie& lie : lies) {
        ZipEntry entry = good;
        entry.extra = lie.extra;
        // Judged before any password is asked for.
        cases.push_back({lie.name, Archive({entry, Entry("after.txt", "after")}), lie.expected, {}, ""});
    }
    ZipEntry tooShort = good;
    tooShort.data = good.data->substr(0, ZipAesOverhead(3) - 1);
    cases.push_back({"data shorter than salt, verifier and code", Archive({tooShort}),
                     AesRefused("a.txt", ZIP_AES_TOO_SHORT), {}, ""});
    return cases;
}

inline std::vector<Case> OddArchiveCases(const Places& places) {
    using namespace detail;
    using engine_test::Archive;
    // A symbolic link as a Unix archiver stores it: the link's text is the
    // entry's data, and only the central directory says it is a link.
    ZipEntry link = Entry("link", "target/elsewhere.txt");
    link.versionMadeBy = 0x031E;
    link.externalAttributes = 0120777u << 16;
    const std::string plain = Archive({Entry("a.txt", "data")});
    // A name that fits 200 characters but not behind the folder.
    std::string longName = std::string(196, 'n') + ".txt";
    bool fits = places.folder.size() + 1 + longName.size() < 261;
    return {
        {"a symbolic link: a file holding the link's text", Archive({link}), "",
         {{"link", "target/elsewhere.txt"}}, ""},
        {"an empty archive", Archive({}), "", {}, ""},
        {"bytes before the archive", "MZ junk!" + plain, kInvalidHeader, {}, ""},
        {"a spanning marker before the archive", engine_test::Signature(ZIP_SPANNED_MARKER) + plain, kInvalidHeader, {}, ""},
        {"the one-disk marker before the archive", engine_test::Signature(ZIP_SINGLE_SEGMENT_SIGNATURE) + plain, "", {{"a.txt", "data"}}, ""},
        {"rooted and doubled separators stay inside",
         Archive({Entry("/abs.txt", "1"), Entry("\\rooted.txt", "2"), Entry("a//b.txt", "3")}), "",
         {{"a\\", ""}, {"a\\b.txt", "3"}, {"abs.txt", "1"}, {"rooted.txt", "2"}}, ""},
        {"a name too long behind the folder", Archive({Entry(longName, "long")}),
         fits ? "" : CannotCreate(longName), fits ? std::vector<File>{{longName, "long"}} : std::vector<File>{}, ""},
    };
}

}  // namespace hostile
