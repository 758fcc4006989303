/*
 * Turns the entry-name rule's verdicts into messages and comparisons. Judge picks how a name is
 * judged: a name with a NUL byte is refused on the spot, a UTF-8 page goes through UTF-16, any
 * other through the page's byte judge, and the result carries the normalised name when accepted or
 * the offending part when refused. NameRefusal words one verdict; RefusedNames gathers those and
 * the file-folder clashes, and RefuseBadNames throws them as one message. FileFolderClashes and
 * CaseCollisions compare accepted names after Folded decodes them to wide characters and
 * upper-cases them.
 */
#include "builder/zip/entry_names.h"

#include <locale.h>
#include <wctype.h>

#include <map>

#include "builder/base/errors.h"
#include "builder/zip/zip_reader.h"

namespace {

// The extractor refuses a name that its bit 11 calls UTF-8 and that is not.
enum { NAME_NOT_UTF8 = -1 };

struct Judged {
    EntryNameJudgement judgement;
    std::string normal;  // accepted: the normalised name, in the page's bytes
    std::string part;    // refused: the offending part, in the page's bytes
};

// A name stored as UTF-8 is judged as the extractor judges it: in UTF-16.
Judged JudgeUtf8(const std::string& name) {
    Judged judged;
    std::u16string wide;
    if (!Utf8ToUtf16(name, &wide)) {
        // -1 lies outside the rule's verdicts, so NameRefusal gives it its own message.
        judged.judgement = {NAME_NOT_UTF8, 0, 0, 0};
        return judged;
    }
    std::u16string normal(wide.size() + 2, u'\0');
    judged.judgement = JudgeWideEntryName(wide.c_str(), &normal[0]);
    if (judged.judgement.verdict == ENTRY_NAME_ACCEPTED) {
        judged.normal = Utf16ToUtf8(normal.c_str());
    } else {
        // Here at and length count UTF-16 units, so the part is cut from the wide form and turned
        // back into UTF-8.
        judged.part = Utf16ToUtf8(wide.substr(size_t(judged.judgement.at), size_t(judged.judgement.length)));
    }
    return judged;
}

Judged Judge(const std::string& name, const TargetCodePage& page) {
    Judged judged;
    // Checked first because the byte judge takes a C string and would stop at the NUL: a name of
    // a, NUL, b.exe would be judged as just a.
    if (name.find('\0') != std::string::npos) {
        judged.judgement = {ENTRY_NAME_CONTROL_CHARACTER, int(name.find('\0')), 1, 0};
        judged.part = std::string(1, '\0');
        return judged;
    }
    if (page.number == UTF8_CODE_PAGE) return JudgeUtf8(name);
    std::vector<char> normal(name.size() + 2);
    judged.judgement = JudgeEntryName(name.c_str(), &page.names, normal.data());
    if (judged.judgement.verdict == ENTRY_NAME_ACCEPTED) {
        judged.normal = normal.data();
    } else {
        judged.part = name.substr(size_t(judged.judgement.at), size_t(judged.judgement.length));
    }
    return judged;
}

// ASCII letters only, enough for the device names it shows.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

std::string Hex2(uint8_t c) {
    static const char hex[] = "0123456789abcdef";
    return std::string("0x") + hex[c >> 4] + hex[c & 15];
}

// The name as Windows compares names: letter case folded (when `fold`).
std::wstring Folded(const std::string& normal, const TargetCodePage& page, bool fold) {
    // Created once; if the C.UTF-8 locale is missing it is null and folding falls back to ASCII
    // letters.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    std::string text = FromCodePage(normal, page);
    std::wstring folded;
    for (size_t at = 0; at < text.size();) {
        uint8_t first = uint8_t(text[at]);
        // Decodes UTF-8 by its lead byte: C3 A9 has one continuation byte, so code = (0xC3 & 0x1F)
        // << 6 | (0xA9 & 0x3F) = 0xE9.
        int extra = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC0 ? 1 : 0;
        uint32_t code = extra == 0 ? first : first & (0x3F >> extra);
        for (int i = 1; i <= extra && at + size_t(i) < text.size(); ++i) code = code << 6 | (uint8_t(text[at + size_t(i)]) & 0x3F);
        at += size_t(extra) + 1;
        if (!fold) {
            folded += wchar_t(code);
        } else {
            // towupper_l upper-cases beyond ASCII in the UTF-8 locale.
            folded += utf8 ? wchar_t(towupper_l(wint_t(code), utf8)) : wchar_t(code >= 'a' && code <= 'z' ? code - 32 : code);
        }
    }
    return folded;
}

}  // namespace

std::string ShownName(const std::string& name, const TargetCodePage& page) { return QuoteName(FromCodePage(name, page)); }

std::string NameRefusal(const std::string& name, const TargetCodePage& page) {
    Judged judged = Judge(name, page);
    const EntryNameJudgement& j = judged.judgement;
    const std::string& part = judged.part;
    std::string cp = std::to_string(page.number);
    switch (j.verdict) {
    case ENTRY_NAME_ACCEPTED:
        return "";
    case NAME_NOT_UTF8:
        return "the name is not UTF-8, yet its entry says it is (general-purpose bit 11); Windows cannot name the file";
    case ENTRY_NAME_ROOTED:
        return "a name that begins with two slashes is a network or device path on Windows; remove them";
    case ENTRY_NAME_PARENT:
        return "'..' would lead out of the unzip-to folder";
    case ENTRY_NAME_COLON:
        return "':' cannot appear in a Windows file name";
    case ENTRY_NAME_RESERVED_CHARACTER:
        return "'" + part + "' cannot appear in a Windows file name";
    case ENTRY_NAME_CONTROL_CHARACTER:
        // For a NUL caught by Judge, part is that byte, shown as 0x00.
        return "the control character " + Hex2(uint8_t(part[0])) + " cannot appear in a Windows file name";
    case ENTRY_NAME_DEVICE:
        // Device names are shown upper-cased, so a part con reads as CON.
        return Upper(FromCodePage(part, page)) + " is a reserved device name on Windows; rename it";
    case ENTRY_NAME_TRAILING_DOT:
        return "'" + FromCodePage(part, page) + "' ends in a dot, which Windows drops; rename it";
    case ENTRY_NAME_TRAILING_BLANK:
        return "'" + FromCodePage(part, page) + "' ends in a blank, which Windows drops; rename it";
    case ENTRY_NAME_BROKEN_CHARACTER:
        return "byte " + Hex2(uint8_t(part[0])) + " begins a double-byte character in code page " + cp +
               ", but no second byte follows; Windows would drop it (is the name in another code page?)";
    }
    // Reached only by a verdict the switch does not list.
    return "the name is refused";
}

namespace {

// A file whose name another entry uses as a folder ("a/b", then "a/B/c"):
// Windows can hold only one of them, whatever the letter case. One line
// per such file, naming it and the first entry that needs the folder.
std::vector<std::string> FileFolderClashes(const std::vector<StoredName>& names, const TargetCodePage& page) {
    // folders keeps the first entry that needs each path, since emplace never replaces.
    std::vector<std::pair<std::wstring, std::string>> files;  // folded path, shown name
    std::map<std::wstring, std::string> folders;              // folded path: the first entry that needs it
    for (const StoredName& stored : names) {
        const TargetCodePage& read = NamePage(stored.flags, page);
        Judged judged = Judge(stored.name, read);
        if (judged.judgement.verdict != ENTRY_NAME_ACCEPTED) continue;
        std::wstring path = Folded(judged.normal, read, true);
        // A folder entry's trailing backslash is dropped so it compares equal to a file of the
        // same path.
        if (!path.empty() && path.back() == L'\\') path.pop_back();
        if (path.empty()) continue;
        std::string shown = ShownName(stored.name, read);
        // Every prefix before a backslash is a folder the entry needs: a\b\c adds a and a\b.
        for (size_t at = path.find(L'\\'); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
            folders.emplace(path.substr(0, at), shown);
        }
        if (judged.judgement.folder) {
            folders.emplace(path, shown);
        } else {
            files.emplace_back(path, shown);
        }
    }
    std::vector<std::string> lines;
    // Files are matched only after every entry is in, so a clash is found whichever comes first in
    // the archive.
    for (const auto& file : files) {
        auto folder = folders.find(file.first);
        if (folder == folders.end()) continue;
        lines.push_back("entries " + file.second + " and " + folder->second + ": the first is a file, the second " +
                        "makes the same name a folder; Windows cannot hold both (rename one)");
    }
    return lines;
}

}  // namespace

std::vector<std::string> RefusedNames(const std::vector<StoredName>& names, const TargetCodePage& page) {
    std::vector<std::string> lines;
    for (const StoredName& stored : names) {
        // Each name is read in its own page: UTF-8 when its bit 11 is set, else the target page.
        const TargetCodePage& read = NamePage(stored.flags, page);
        std::string why = NameRefusal(stored.name, read);
        if (!why.empty()) lines.push_back("entry " + ShownName(stored.name, read) + ": " + why);
    }
    // Refused names never reach the clash search, which only takes accepted ones.
    for (const std::string& clash : FileFolderClashes(names, page)) lines.push_back(clash);
    return lines;
}

void RefuseBadNames(const std::string& source, const std::vector<StoredName>& names, const TargetCodePage& page) {
    std::vector<std::string> lines = RefusedNames(names, page);
    if (lines.empty()) return;
    std::string message = source + ": ";
    // One line is appended as it is; several get a count and one indented line each.
    if (lines.size() == 1) {
        message += lines[0];
    } else {
        message += std::to_string(lines.size()) + " entries cannot be extracted on Windows (code page " +
                   std::to_string(page.number) + "):";
        for (const std::string& line : lines) message += "\n  " + line;
    }
    throw Refusal(message);
}

std::string NormalName(const std::string& name, const TargetCodePage& page) {
    Judged judged = Judge(name, page);
    return judged.judgement.verdict == ENTRY_NAME_ACCEPTED ? judged.normal : "";
}

std::wstring FoldedName(const std::string& normal, const TargetCodePage& page) { return Folded(normal, page, true); }

// A refused name has no verdict on being a folder, so only a trailing slash or backslash counts.
bool NamesFolder(const std::string& name, const TargetCodePage& page) {
    Judged judged = Judge(name, page);
    if (judged.judgement.verdict == ENTRY_NAME_ACCEPTED) return judged.judgement.folder != 0;
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

std::vector<std::string> CaseCollisions(const std::vector<StoredName>& names, const TargetCodePage& page) {
    // seen and normals share keys: for each folded form, the first name with it, shown and
    // unfolded.
    std::map<std::wstring, std::string> seen;  // folded normal name: the first name, shown
    std::map<std::wstring, std::wstring> normals;
    std::vector<std::string> warnings;
    for (const StoredName& stored : names) {
        const TargetCodePage& read = NamePage(stored.flags, page);
        Judged judged = Judge(stored.name, read);
        if (judged.judgement.verdict != ENTRY_NAME_ACCEPTED) continue;
        std::wstring folded = Folded(judged.normal, read, true);
        std::wstring exact = Folded(judged.normal, read, false);
        auto found = seen.find(folded);
        if (found == seen.end()) {
            seen.emplace(folded, ShownName(stored.name, read));
            normals.emplace(folded, exact);
        } else if (normals[folded] != exact) {
            warnings.push_back("entries " + found->second + " and " + ShownName(stored.name, read) +
                               " differ only in letter case: Windows takes them for one file and asks to overwrite it");
        }
    }
    return warnings;
}
