/*
 * Checks a built package the way the extractor will read it, writing each finding to a report and
 * returning the list of failures. CheckPackage finds the header at the first magic and settles the
 * code page. It reads the prefix up to archiveOffset and hands that to the stub CRC, signature,
 * command-block and PE section checks; the archive, the spanned set and the entry point are read
 * from the file. Most checks add failures to the shared Report and go on, so one run lists every
 * fault; only a missing header or a bad archiveOffset stops early. The run-after record from the
 * command block is carried into the archive check, which judges its program entry against the
 * listed entries.
 */
#include "builder/commands/package_check.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "builder/base/check_report.h"
#include "builder/base/errors.h"
#include "builder/base/file_io.h"
#include "builder/base/hex.h"
#include "builder/base/little_endian.h"
#include "builder/package/command_block.h"
#include "builder/package/package_header.h"
#include "builder/package/run_after.h"
#include "builder/pe/manifest.h"
#include "builder/pe/pe_image.h"
#include "builder/sign/signature_report.h"
#include "builder/sign/signature_verify.h"
#include "builder/span/span_check.h"
#include "builder/zip/aes_cipher.h"
#include "builder/zip/archive_walk.h"
#include "builder/zip/entry_data.h"
#include "builder/zip/entry_names.h"
#include "builder/zip/zip_reader.h"
#include "format/run_after.h"

namespace {

// MAGIC_SCAN_CHUNK is the 1 MiB step of the header scan; SIGNATURE_MAX caps the certificate table
// that is read at 16 MiB.
enum { MAGIC_SCAN_CHUNK = 1 << 20, SIGNATURE_MAX = 1 << 24 };

// The first magic in the file, as the extractor finds its header's copy.
bool FindFirstMagic(const InputFile& file, uint64_t* at) {
    for (uint64_t start = 0; start < file.Size(); start += MAGIC_SCAN_CHUNK) {
        // Each read overlaps the next chunk by SFX_MAGIC_SIZE - 1 bytes, so a magic that straddles
        // a chunk boundary is still seen whole; the read at 0 asks for 1 MiB + SFX_MAGIC_SIZE - 1
        // bytes.
        std::vector<uint8_t> chunk = file.ReadUpTo(start, MAGIC_SCAN_CHUNK + SFX_MAGIC_SIZE - 1);
        std::vector<size_t> found = FindHeaderMagic(chunk.data(), chunk.size(), 1);
        if (!found.empty()) {
            *at = start + found[0];
            return true;
        }
    }
    return false;
}

void ReportHeader(Report& report, uint64_t at, const SfxHeader& header) {
    report.Line("header at", Hex(at));
    report.Line("stubCrc", Hex(header.stubCrc));
    report.Line("archiveOffset", Hex(header.archiveOffset));
    report.Line("commandBlockOffset", Hex(header.commandBlockOffset));
    report.Line("endRecordOffset", Hex(header.endRecordOffset));
    report.Line("totalSize", std::to_string(header.totalSize));
    report.Line("flags", Hex(header.flags) + " " + DescribeFlags(header.flags));
    report.Line("completeMarker", Hex(header.completeMarker));
    report.Line("entryPoint", Hex(header.entryPoint));
}

// Reports the Authenticode signature, if any; true when the package is signed.
bool ReportSignature(Report& report, const InputFile& file, const std::vector<uint8_t>& prefix) {
    PeImage image;
    try {
        image = ReadPeImage(prefix.data(), prefix.size());
    } catch (const Refusal&) {
        return false;  // the section check names the fault
    }
    if (image.certificateSize == 0) {
        report.Line("signature", "none");
        return false;
    }
    // A table over 16 MiB, or one running past the end of the file, is not read; the offset is
    // widened to 64 bits so the sum cannot wrap. The package still counts as signed, so the CRC
    // check can blame signing for a mismatch.
    if (image.certificateSize > SIGNATURE_MAX || uint64_t(image.certificateOffset) + image.certificateSize > file.Size()) {
        report.Line("signature", "Authenticode, signer not readable: its certificate table does not lie within the file");
        return true;
    }
    std::vector<uint8_t> table = file.ReadUpTo(image.certificateOffset, image.certificateSize);
    SignatureSummary signature = ReadSignature(table);
    report.Line("signature", signature.readable ? "Authenticode, signed by " + signature.signer
                                                : "Authenticode, signer not readable: " + signature.why);
    // Reading the signer and verifying the signature are separate steps: a readable signer can
    // still come with verification failures, which fail the check, while warnings stay report
    // lines.
    SignatureVerdict verdict = VerifySignature(file, image, table);
    report.Line("signed digest", verdict.digest);
    report.Line("signer chain", verdict.chain);
    report.Line("timestamp", verdict.timestamp);
    for (const std::string& warning : verdict.warnings) report.Line("warning", warning);
    for (const std::string& failure : verdict.failures) report.Fail(failure);
    return true;
}

void CheckStubCrc(Report& report, const std::vector<uint8_t>& prefix, const SfxHeader& header, bool signedPackage) {
    // A stubCrc of 0 means the header asks for no self-check, so nothing is computed.
    if (header.stubCrc == 0) {
        report.Line("self-check", "none (stubCrc 0)");
        return;
    }
    uint32_t crc = 0;
    // start is worked out separately here only to name the range in the messages.
    uint64_t start = StubCrcStart(prefix.data(), prefix.size(), header.flags);
    if (!ComputeStubCrc(prefix.data(), prefix.size(), header.flags, &crc)) {
        report.Fail("the self-check range " + Hex(start) + ".." + Hex(prefix.size()) + " is empty");
    } else if (crc != header.stubCrc && signedPackage && !(header.flags & SFX_CRC_SKIP_PE_HEADERS)) {
        report.Fail("the package was signed, but built without --skip-pe-headers: signing changed its PE headers "
                    "(checksum, certificate table), which its self-check covers, so the extractor reports its header "
                    "corrupt; rebuild it with --skip-pe-headers (or build with --sign-with), then sign it");
    } else if (crc != header.stubCrc) {
        report.Fail("the stub's CRC-32 is " + Hex(crc) + " over " + Hex(start) + ".." + Hex(prefix.size()) +
                    ", not stubCrc " + Hex(header.stubCrc) + ": the stub part was changed");
    } else {
        report.Line("self-check", "CRC-32 matches over " + Hex(start) + ".." + Hex(prefix.size()));
    }
}

// The run-after record behind the five strings, shown as the extractor will
// start the program and judged by the rules of --run; its entry is judged
// with the archive.
std::optional<RunAfter> CheckRunAfter(Report& report, const uint8_t* record, size_t size) {
    RunAfter run;
    if (!ReadRunAfterRecord(record, size, &run)) {
        report.Fail("the run-after record behind the command block's texts is not one the builder writes");
        return std::nullopt;
    }
    report.Line("run", ShownCommand(run));
    // The -quiet form is shown only when the record holds quiet arguments.
    if (!run.quietArguments.empty()) report.Line("run with -quiet", ShownCommand(run, true));
    report.Line("run as", (run.options & RUN_MSI) ? "msiexec.exe /i, from the system folder" : "the program itself");
    report.Line("temp folder", (run.options & RUN_TEMP_FOLDER) ? "yes" : "no");
    // An empty reason means the program is accepted here; whether its entry exists is judged
    // later, against the archive.
    std::string why = ProgramRefusal(run.program, run.options);
    if (!why.empty()) {
        report.Fail("the run-after record: " + why + "; the extractor refuses it as damaged");
        return std::nullopt;
    }
    return run;
}

std::optional<RunAfter> CheckCommandBlock(Report& report, const std::vector<uint8_t>& prefix, const SfxHeader& header,
                                          const TargetCodePage& page) {
    if (header.commandBlockOffset == 0) {
        report.Line("command block", "none");
        if (header.flags & SFX_RUN_AFTER) report.Fail("SFX_RUN_AFTER is set, but there is no command block to hold the record");
        return std::nullopt;
    }
    bool runAfter = (header.flags & SFX_RUN_AFTER) != 0;
    // The block may hold up to COMMAND_BLOCK_MAX bytes of texts, plus RUN_RECORD_MAX for the
    // run-after record when SFX_RUN_AFTER is set.
    size_t longest = COMMAND_BLOCK_MAX + (runAfter ? RUN_RECORD_MAX : 0);
    // The first test keeps the subtraction from wrapping: with commandBlockOffset above
    // archiveOffset, the unsigned difference would be huge.
    if (header.commandBlockOffset > header.archiveOffset || header.archiveOffset - header.commandBlockOffset > longest) {
        report.Fail("the command block from commandBlockOffset to archiveOffset is not 0 to " + std::to_string(longest) +
                    " bytes long");
        return std::nullopt;
    }
    CommandStrings strings;
    size_t size = header.archiveOffset - header.commandBlockOffset;
    // The block lies within the prefix, which runs to archiveOffset, and commandBlockOffset is not
    // beyond that.
    if (!SplitCommandBlock(&prefix[header.commandBlockOffset], size, &strings)) {
        report.Fail("the command block does not hold five terminated strings");
        return std::nullopt;
    }
    // textsEnd counts each string and its terminator, so it ends where the run-after record
    // begins; texts of 3, 0, 5, 0 and 2 bytes give 10 + 5 = 15.
    size_t textsEnd = 0;
    for (int i = 0; i < COMMAND_STRING_COUNT; ++i) {
        const std::string& text = strings[size_t(i)];
        textsEnd += text.size() + 1;
        report.Line(CommandStringLabel(i), "\"" + FromCodePage(text, page) + "\"");
        // A maximum of 0 puts no limit on that string.
        if (CommandStringMax(i) != 0 && text.size() > CommandStringMax(i)) {
            report.Fail(std::string("the ") + CommandStringLabel(i) + " text is longer than the extractor keeps");
        }
    }
    // With a run-after record, the texts alone must still fit in COMMAND_BLOCK_MAX; the extra
    // RUN_RECORD_MAX allowed above is only for the record.
    if (runAfter && textsEnd > COMMAND_BLOCK_MAX) report.Fail("the command block's texts take more than " + std::to_string(COMMAND_BLOCK_MAX) + " bytes");
    std::optional<RunAfter> run;
    // The record takes whatever follows the texts, up to archiveOffset.
    if (runAfter) run = CheckRunAfter(report, &prefix[header.commandBlockOffset + textsEnd], size - textsEnd);
    report.Line("elevation", ImageExecutionLevel(prefix.data(), prefix.size()));
    return run;
}

// Reads the PE header at the offset the DOS header's e_lfanew field gives, and compares its entry
// point with the copy in the package header.
void CheckEntryPoint(Report& report, const InputFile& file, const SfxHeader& header) {
    uint8_t dos[PE_DOS_HEADER_SIZE];
    uint8_t pe[SFX_PE_HEADERS_SIZE];
    if (!file.ReadAt(0, dos, sizeof dos) || !file.ReadAt(GetLe32(dos + PE_LFANEW_OFFSET), pe, sizeof pe)) {
        report.Fail("the PE header for the entry-point check cannot be read");
        return;
    }
    uint32_t stated = GetLe32(pe + PE_ENTRY_POINT_OFFSET);
    if (stated != header.entryPoint) {
        report.Fail("the PE header's entry point is " + Hex(stated) + ", not entryPoint " + Hex(header.entryPoint));
    }
}

// True only when the archive can be checked. A spanned package or an endRecordOffset of 0 skips
// the check without failing it, and a missing end-record signature fails it.
bool CheckEndRecord(Report& report, const InputFile& file, const SfxHeader& header) {
    if (header.flags & SFX_SPANNED) {
        report.Line("end record", "not checked in a spanned package");
        return false;
    }
    if (header.endRecordOffset == 0) {
        report.Line("end record", "not checked (endRecordOffset 0)");
        return false;
    }
    uint8_t signature[4];
    // Only the 4-byte signature is tested here.
    if (!file.ReadAt(header.endRecordOffset, signature, sizeof signature) || GetLe32(signature) != ZIP_END_SIGNATURE) {
        report.Fail("no end record at endRecordOffset " + Hex(header.endRecordOffset) + ": the package is cut short or changed");
        return false;
    }
    return true;
}

// The local entries the extractor walks against the central directory that
// ZIP tools list: what one holds and the other does not, or holds otherwise,
// would be extracted unseen or not at all.
void CompareWalkWithDirectory(Report& report, const std::vector<WalkedEntry>& walked, const ZipArchive& archive,
                              const TargetCodePage& page) {
    // Central entries are keyed by local header offset; when two entries name one offset, only the
    // later stays in the map, though both count as reached below.
    std::map<uint64_t, const ZipEntry*> listed;
    for (const ZipEntry& entry : archive.entries) listed[entry.localOffset] = &entry;
    std::set<uint64_t> reached;
    for (const WalkedEntry& local : walked) {
        std::string named = "entry " + ShownName(local.name, NamePage(local.flags, page)) + " at " + Hex(local.offset);
        auto found = listed.find(local.offset);
        if (found == listed.end()) {
            report.Fail(named + ": the extractor unzips this local entry, but the central directory does not list it");
            // An unlisted local entry gets only this failure, since there are no listed fields to
            // compare it with.
            continue;
        }
        reached.insert(local.offset);
        const ZipEntry& entry = *found->second;
        std::vector<std::string> differ;
        if (local.name != entry.name) differ.push_back("name (listed as " + ShownName(entry.name, NamePage(entry.flags, page)) + ")");
        // XOR keeps the bits in which the two flag words differ; of these, only the UTF-8 name bit
        // is judged.
        if ((local.flags ^ entry.flags) & ZIP_FLAG_UTF8_NAME) differ.push_back("name's encoding (UTF-8 flag, bit 11)");
        if (local.method != entry.method) differ.push_back("method");
        if (local.compressedSize != entry.compressedSize) differ.push_back("compressed size");
        if (local.uncompressedSize != entry.uncompressedSize) differ.push_back("size");
        if (local.crc != entry.crc) differ.push_back("CRC-32");
        // Each differing field is a failure of its own.
        for (const std::string& what : differ) report.Fail(named + ": the local header and the central directory differ in the " + what);
    }
    for (const ZipEntry& entry : archive.entries) {
        if (!reached.count(entry.localOffset)) {
            report.Fail("entry " + ShownName(entry.name, NamePage(entry.flags, page)) +
                        ": the central directory lists it, but the extractor's walk never reaches it");
        }
    }
}

// Every entry decoded as the extractor will: damage done after the build
// shows here, not at the user's.
void VerifyData(Report& report, const InputFile& file, const ZipArchive& archive, const CheckOptions& options) {
    // Encrypted entries cannot be decoded without a password, so they are counted and reported
    // rather than failed.
    int unverified = 0;
    for (const ZipEntry& entry : archive.entries) {
        // Folders hold no data to decode.
        if (entry.IsFolder()) continue;
        if (entry.IsEncrypted() && options.password.empty()) {
            ++unverified;
            continue;
        }
        try {
            VerifyEntryData(file, entry, options.password);
        } catch (const Refusal& e) {
            // A refusal fails this entry, but the loop goes on to the rest.
            report.Fail(e.what());
        }
    }
    ReportDataVerified(report, unverified);
}

void CheckArchive(Report& report, const InputFile& file, const SfxHeader& header, const CheckOptions& options,
                  const std::optional<RunAfter>& run) {
    std::vector<WalkedEntry> walked;
    // A non-empty result is the walk's failure reason; the walked entries are compared with the
    // directory further down only when it is empty.
    std::string walk = WalkLikeExtractor(file, header.archiveOffset, header.endRecordOffset, &walked);
    if (!walk.empty()) report.Fail("walking the archive: " + walk);
    ZipArchive archive;
    try {
        archive = ReadZipArchive(file, options.codePage);
    } catch (const Refusal& e) {
        report.Fail(e.what());
        // Without a readable central directory, none of the later checks has entries to judge.
        return;
    }
    uint64_t total = 0;
    // Summed in 64 bits, to compare with the header's totalSize below.
    for (const ZipEntry& entry : archive.entries) total += entry.uncompressedSize;
    report.Line("archive", std::to_string(archive.entries.size()) + " entries, central directory at " +
                               Hex(archive.centralOffset) + ", comment " + std::to_string(archive.comment.size()) + " bytes");
    std::string encryption = DescribeEncryption(archive);
    if (!encryption.empty()) report.Line("encryption", encryption);
    // A non-zero offsetShift means the directory's offsets are not counted from the start of the
    // file.
    if (archive.offsetShift != 0) report.Fail("the archive's offsets are off by " + std::to_string(archive.offsetShift) + ": not absolute");
    if (archive.endRecordOffset != header.endRecordOffset) report.Fail("the archive's end record is not the one at endRecordOffset");
    // An empty archive skips the first-header test.
    if (!archive.entries.empty() && archive.entries.front().localOffset != header.archiveOffset) {
        report.Fail("the first local header is at " + Hex(archive.entries.front().localOffset) + ", not at archiveOffset");
    }
    if (total != header.totalSize) report.Fail("totalSize is not the sum of the entries' sizes, " + std::to_string(total));
    std::vector<StoredName> names;
    for (const ZipEntry& entry : archive.entries) {
        // The only data descriptor accepted is the 16-byte form with its signature; an entry with
        // descriptorSize 0 has none and passes.
        bool plainDescriptor = entry.descriptorSize == ZIP_DESCRIPTOR_RECORD_SIZE && entry.descriptorSigned;
        // The local header must carry the CRC-32 and sizes itself, not leave them to a data
        // descriptor.
        if (entry.localDeferred) report.Fail("entry " + QuoteName(entry.name) + ": the local header leaves CRC-32 or sizes to the data descriptor");
        if (entry.descriptorSize != 0 && !plainDescriptor) {
            report.Fail("entry " + QuoteName(entry.name) + ": the data descriptor is not the 16-byte form with signature");
        }
        names.push_back({entry.name, entry.flags});
    }
    if (walk.empty()) CompareWalkWithDirectory(report, walked, archive, options.codePage);
    for (const std::string& refused : RefusedNames(names, options.codePage)) report.Fail(refused);
    // Names that differ only in case are warnings, not failures.
    for (const std::string& warning : CaseCollisions(names, options.codePage)) report.Line("warning", warning);
    // The run-after program entry is judged only here, where the entries are known, and only when
    // the command-block check returned a record.
    if (run) {
        std::string why = ProgramEntryRefusal(*run, archive.entries, options.codePage);
        if (!why.empty()) report.Fail("the run-after record: " + why + "; the extractor would not start it");
    }
    VerifyData(report, file, archive, options);
}

void CheckSection(Report& report, const std::vector<uint8_t>& prefix, const SfxHeader& header, uint64_t fileSize) {
    PeImage image;
    try {
        image = ReadPeImage(prefix.data(), prefix.size());
    } catch (const Refusal& e) {
        report.Fail(std::string("PE headers: ") + e.what());
        return;
    }
    if (image.sections.empty()) {
        report.Fail("the PE image has no sections");
        return;
    }
    const PeSection& last = image.sections.back();
    report.Line("image", DescribeMachine(image) + ", last section " + last.name + " at " + Hex(last.rawOffset) + ", " +
                             Hex(last.rawSize) + " bytes, characteristics " + Hex(last.characteristics));
    // The last section must be the SFX section. It must start at commandBlockOffset and end within
    // the file but past endRecordOffset, so that it holds both the command block and the archive;
    // offsets are widened to 64 bits before adding.
    if (last.name != SFX_SECTION_NAME || last.rawOffset != header.commandBlockOffset ||
        uint64_t(last.rawOffset) + last.rawSize > fileSize || uint64_t(last.rawOffset) + last.rawSize <= header.endRecordOffset) {
        report.Fail("the last PE section is not a " SFX_SECTION_NAME " section holding the command block and the archive");
    }
}

// The code page the package was built for, as it records it; --codepage
// overrides it, and a package from before the record is taken as 1252.
TargetCodePage CheckedCodePage(Report& report, const CheckOptions& options, const SfxHeader& header) {
    std::string recorded = header.codePage == 0 ? "the package records none" : "the package records " + std::to_string(header.codePage);
    const std::string judged = " (texts shown and names judged as it reads them)";
    // --codepage wins even when the package records another page; the line shows both.
    if (options.codePageGiven) {
        report.Line("code page", std::to_string(options.codePage.number) + " given by --codepage; " + recorded + judged);
        return options.codePage;
    }
    if (header.codePage == 0) {
        report.Line("code page", std::to_string(DEFAULT_CODE_PAGE) + " assumed: " + recorded + judged);
        return MakeTargetCodePage(DEFAULT_CODE_PAGE);
    }
    try {
        TargetCodePage page = MakeTargetCodePage(header.codePage);
        report.Line("code page", std::to_string(page.number) + " recorded in the package" + judged);
        return page;
    } catch (const UsageError&) {
        report.Fail("the package records code page " + std::to_string(header.codePage) +
                    ", which is not one a package can be built for; give --codepage to check it");
        return MakeTargetCodePage(DEFAULT_CODE_PAGE);
    }
}

}  // namespace

std::vector<std::string> CheckPackage(const CheckOptions& given, std::ostream& out) {
    // A copy, because its code page is replaced by the one CheckedCodePage settles on.
    CheckOptions options = given;
    const std::string& path = options.package;
    const std::string& spanDir = options.spanDir;
    Report report(out);
    InputFile file(path);
    report.Line("package", path);
    uint64_t at = 0;
    uint8_t bytes[sizeof(SfxHeader)];
    // The header is read from the position of the first magic on.
    if (!FindFirstMagic(file, &at) || !file.ReadAt(at, bytes, sizeof bytes)) {
        report.Fail("no package header: not a package");
        return report.Failures();
    }
    SfxHeader header = ReadSfxHeader(bytes);
    ReportHeader(report, at, header);
    options.codePage = CheckedCodePage(report, options, header);
    // archiveOffset must lie past the magic and within both the file and PACKAGE_MAX_SIZE, because
    // everything before it is read into memory as the prefix.
    if (header.archiveOffset > file.Size() || header.archiveOffset > PACKAGE_MAX_SIZE || at + SFX_MAGIC_SIZE > header.archiveOffset) {
        report.Fail("archiveOffset " + Hex(header.archiveOffset) + " does not lie between the header and the end of the file");
        return report.Failures();
    }
    std::vector<uint8_t> prefix = file.ReadUpTo(0, header.archiveOffset);
    // ReportSignature runs before CheckStubCrc, which needs to know whether the package is signed
    // to explain a CRC mismatch.
    CheckStubCrc(report, prefix, header, ReportSignature(report, file, prefix));
    std::optional<RunAfter> run = CheckCommandBlock(report, prefix, header, options.codePage);
    // The archive is checked only when CheckEndRecord found the end record.
    if (CheckEndRecord(report, file, header)) CheckArchive(report, file, header, options, run);
    // A spanned package has its set checked in spanDir; a spanDir given for a package that is not
    // spanned fails.
    if (header.flags & SFX_SPANNED) {
        CheckSpannedSet(report, spanDir, path, header, options.codePage, options.password);
    } else if (!spanDir.empty()) {
        report.Fail("--span-dir names a set, but the package is not spanned (no SFX_SPANNED)");
    }
    CheckEntryPoint(report, file, header);
    // A completeMarker of 0 fails the package.
    if (header.completeMarker == 0) report.Fail("completeMarker is 0: no builder completed this package");
    CheckSection(report, prefix, header, file.Size());
    // The verdict is the last report line; the same failures also go back to the caller.
    report.Line("result", report.Failures().empty() ? "the extractor accepts this package" : "REFUSED");
    return report.Failures();
}
