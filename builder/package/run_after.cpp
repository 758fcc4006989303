/*
 * Turns the --run text into a run-after record and reads one back. SplitRunCommand separates the
 * program from the arguments. FindRunAfter vets the program with ProgramRefusal and matches it
 * against the archive's file entries by normalised, folded name, and MakeRunAfterRecord serialises
 * the result. The check uses ReadRunAfterRecord, ProgramRefusal and ProgramEntryRefusal to confirm
 * that a stored record is one this builder writes and names the entry it claims.
 */
#include "builder/package/run_after.h"

#include "builder/base/errors.h"
#include "builder/base/little_endian.h"
#include "builder/zip/entry_names.h"
#include "format/run_after.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Lowers ASCII letters only, so the extension tests ignore case just for A-Z; end must already be
// lower case.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && Lower(text.substr(text.size() - end.size())) == end;
}

}  // namespace

RunCommand SplitRunCommand(const std::string& text) {
    for (char c : text) {
        // The whole text is scanned, so a line break in the arguments is refused as well as one in
        // the program.
        if (c == '\0' || c == '\n' || c == '\r') {
            throw UsageError("--run: the command line holds a NUL or a line break, which no Windows command line can carry");
        }
    }
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    // The program: up to the closing quote, or to the first blank; backslashes are its own.
    RunCommand command;
    // A quote runs to the next quote with no escaping, and with no closing quote the program is
    // the rest of the text. "My App.exe" /S gives the program My App.exe and the arguments /S.
    if (at < text.size() && text[at] == '"') {
        size_t end = text.find('"', at + 1);
        command.program = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end == std::string::npos ? text.size() : end + 1;
    } else {
        while (at < text.size() && !IsBlank(text[at])) command.program += text[at++];
    }
    // Empty quotes or an all-blank text leave no program.
    if (command.program.empty()) throw UsageError("--run names no program");
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Trailing blanks and any quoting in the arguments are kept exactly as written.
    command.arguments = text.substr(at);
    return command;
}

std::string ProgramRefusal(const std::string& program, uint16_t options) {
    std::string shown = "'" + program + "'";
    std::u16string wide;
    if (!Utf8ToUtf16(program, &wide)) return shown + " is not UTF-8";
    std::string why = NameRefusal(program, Utf8Names());
    if (!why.empty()) return shown + ": " + why;
    // Tested before the extension check, so a .bat or .cmd gets this reason and not "neither a
    // .exe nor a .msi".
    if (EndsWith(program, ".bat") || EndsWith(program, ".cmd")) {
        return shown + " would run through cmd.exe, whose quoting cannot be made safe; run a .exe or .msi";
    }
    // When ProgramFitsOptions rejects the pair, the message is chosen from what the name ends in.
    // Unknown option bits are tested only after that, and are shown in decimal.
    if (!ProgramFitsOptions(program.data(), int(program.size()), options)) {
        bool msi = EndsWith(program, ".msi");
        if (!msi && !EndsWith(program, ".exe")) return shown + " is neither a .exe nor a .msi";
        return shown + (msi ? " is a .msi, but the record does not say so (RUN_MSI)" : " is a .exe, but the record says .msi (RUN_MSI)");
    }
    if (options & ~RUN_KNOWN_OPTIONS) return "the record sets option bits the extractor does not know: " + std::to_string(options & ~RUN_KNOWN_OPTIONS);
    return "";
}

std::string ProgramEntryRefusal(const RunAfter& run, const std::vector<ZipEntry>& entries, const TargetCodePage& page) {
    std::string shown = "'" + run.program + "'";
    if (run.entry >= entries.size()) return shown + " names entry " + std::to_string(run.entry) + ", but the archive holds " + std::to_string(entries.size());
    const ZipEntry& entry = entries[run.entry];
    const TargetCodePage& read = NamePage(entry.flags, page);
    if (entry.IsFolder()) return shown + " names a folder entry";
    if (run.program.size() > RUN_PROGRAM_MAX) return shown + " has too long a name";
    // A byte-exact comparison, not a folded one: the record must hold the entry's name as
    // FindRunAfter stores it, read in the page NamePage picks from the entry's flags.
    if (FromCodePage(NormalName(entry.name, read), read) != run.program) {
        return shown + " is not the name of entry " + std::to_string(run.entry) + ", " + FromCodePage(entry.name, read);
    }
    return "";
}

RunAfter FindRunAfter(const std::string& text, const std::vector<ZipEntry>& entries, const TargetCodePage& page,
                      const std::string& source) {
    RunCommand command = SplitRunCommand(text);
    const std::string& program = command.program;
    std::string shown = "'" + program + "'";
    bool msi = EndsWith(program, ".msi");
    // The options are derived from the name's own ending before ProgramRefusal sees them, and the
    // same value is stored in the record below.
    std::string why = ProgramRefusal(program, msi ? RUN_MSI : 0);
    if (!why.empty()) throw Refusal("--run: " + why);
    // The wanted name is folded once as UTF-8, while each entry is normalised and folded in its
    // own page, so differences in letter case or separator still match.
    std::wstring wanted = FoldedName(NormalName(program, Utf8Names()), Utf8Names());

    RunAfter run;
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& entry = entries[i];
        const TargetCodePage& read = NamePage(entry.flags, page);
        std::string normal = NormalName(entry.name, read);
        // The first match in file order wins. Folder entries and names that normalise to empty are
        // never matched.
        if (entry.IsFolder() || normal.empty() || FoldedName(normal, read) != wanted) continue;
        // The entry's own spelling is stored, not the user's.
        run.program = FromCodePage(normal, read);
        run.entry = uint16_t(i);
        break;
    }
    if (run.program.empty()) throw Refusal("--run: " + shown + " is not a file entry of " + source);
    if (run.program.size() > RUN_PROGRAM_MAX) throw Refusal("--run: " + shown + " has too long a name");
    // uint16_t(i) above would truncate an index past 0xFFFF; any archive with more entries than
    // that is refused here, whichever entry matched.
    if (entries.size() > 0xFFFF) throw Refusal("--run: the archive holds more entries than the record can count");
    run.arguments = command.arguments;
    run.options = msi ? RUN_MSI : 0;
    return run;
}

std::vector<uint8_t> MakeRunAfterRecord(const RunAfter& run) {
    if (run.arguments.size() > RUN_ARGUMENTS_MAX) {
        throw Refusal("--run: the arguments take " + std::to_string(run.arguments.size()) +
                      " bytes; the extractor keeps at most " + std::to_string(RUN_ARGUMENTS_MAX));
    }
    if (run.quietArguments.size() > RUN_ARGUMENTS_MAX) {
        throw Refusal("--quiet-args takes " + std::to_string(run.quietArguments.size()) +
                      " bytes; the extractor keeps at most " + std::to_string(RUN_ARGUMENTS_MAX));
    }
    // Layout: a 16-bit total length, the options, the entry index, then three NUL-terminated
    // texts. setup.exe with /S and no quiet text gives 9+1+2+1+0+1 = 14 text bytes and a length of
    // RUN_RECORD_FIXED + 14.
    std::string texts = run.program + '\0' + run.arguments + '\0' + run.quietArguments + '\0';
    std::vector<uint8_t> record;
    AppendLe16(record, uint16_t(RUN_RECORD_FIXED + texts.size()));
    AppendLe16(record, run.options);
    AppendLe16(record, run.entry);
    record.insert(record.end(), texts.begin(), texts.end());
    return record;
}

bool ReadRunAfterRecord(const uint8_t* bytes, size_t size, RunAfter* run) {
    // The stored length must equal size exactly, so any bytes after the record make it invalid.
    if (size < RUN_RECORD_FIXED || size > RUN_RECORD_MAX || GetLe16(bytes) != size) return false;
    run->options = GetLe16(bytes + 2);
    run->entry = GetLe16(bytes + 4);
    std::string texts(bytes + RUN_RECORD_FIXED, bytes + size);
    std::vector<std::string> parts;
    // Every text must end in a NUL, and there must be exactly three texts. An extra NUL therefore
    // yields a fourth part and is refused.
    for (size_t at = 0; at < texts.size();) {
        size_t end = texts.find('\0', at);
        if (end == std::string::npos) return false;
        parts.push_back(texts.substr(at, end - at));
        at = end + 1;
    }
    if (parts.size() != 3 || parts[0].empty() || parts[0].size() > RUN_PROGRAM_MAX || parts[1].size() > RUN_ARGUMENTS_MAX ||
        parts[2].size() > RUN_ARGUMENTS_MAX) {
        return false;
    }
    run->program = parts[0];
    run->arguments = parts[1];
    run->quietArguments = parts[2];
    return true;
}

std::string ShownCommand(const RunAfter& run, bool quiet) {
    std::string path = "\"<folder>\\" + run.program + "\"";
    // A .msi goes through msiexec /i, so setup.msi with /qn shows as "<system folder>\msiexec.exe"
    // /i "<folder>\setup.msi" /qn.
    std::string shown = (run.options & RUN_MSI) ? "\"<system folder>\\msiexec.exe\" /i " + path : path;
    if (!run.arguments.empty()) shown += " " + run.arguments;
    // The quiet text is appended after the ordinary arguments, and only when both quiet is set and
    // the text is non-empty.
    if (quiet && !run.quietArguments.empty()) shown += " " + run.quietArguments;
    return shown;
}
