// The package is the stub's file, then a last PE section at a page boundary
// (SFX_SECTION_ALIGNMENT) holding the command block, the archive (offsets
// counting from the start of the package) and zero fill to the file
// alignment. The archive is written first, into the scratch file behind
// where the stub part will be; then the stub part, with its headers and
// SfxHeader completed and stubCrc computed last, goes in front of it. A
// spanned package is written as a set of disk folders instead
// (span_writer.h).
#include "builder/commands/package_writer.h"

#include <algorithm>
#include <memory>

#include "builder/base/errors.h"
#include "builder/base/progress_line.h"
#include "builder/package/package_header.h"
#include "builder/pe/manifest.h"
#include "builder/package/source_date.h"
#include "builder/package/stub_part.h"
#include "builder/pe/pe_image.h"
#include "builder/sign/package_signing.h"
#include "builder/sign/signature_report.h"
#include "builder/sign/signature_verify.h"
#include "builder/span/span_writer.h"
#include "builder/zip/archive_writer.h"
#include "builder/zip/entry_data.h"
#include "builder/zip/entry_names.h"
#include "builder/zip/folder_zip.h"
#include "builder/zip/zip_reader.h"
#include "format/run_after.h"

namespace {

enum { PE_HEADERS_READ = 4096 };

void DescribeSignature(const std::string& path, BuildSummary& summary);

void WriteSinglePackage(const BuildOptions& options, const StubImage& stub, const std::vector<uint8_t>& commandBlock,
                        const ZipArchive& archive, const InputFile& source, uint32_t flags, ScratchFile& package,
                        ProgressLine& progress, BuildSummary& summary) {
    StubPartLayout layout = PlaceStubPart(stub, commandBlock.size());
    EntryEncryption encryption{IsFolder(options.source) ? options.password : "", options.aesStrength};
    uint64_t archiveEnd = layout.archiveOffset + MeasureArchive(archive, encryption);
    uint64_t end = AlignUp(archiveEnd, stub.image.fileAlignment);
    if (end > PACKAGE_MAX_SIZE) {
        throw Refusal("the package would be " + std::to_string(end) +
                      " bytes; the extractor reads packages of up to 2 GiB - 1 bytes");
    }
    OutputWriter out(package.Fd(), options.output, layout.archiveOffset);
    ArchiveLayout written =
        WriteArchive(archive, source, out, encryption, options.sourceDateEpoch.has_value(), progress);
    if (written.totalSize > UINT32_MAX) throw Refusal(options.source + ": the files add up to 4 GiB or more");
    layout.end = AlignUp(written.end, stub.image.fileAlignment);
    out.WriteZeros(layout.end - written.end);
    layout.usedEnd = written.end;
    layout.endRecordOffset = written.endRecordOffset;
    layout.totalSize = written.totalSize;
    layout.flags = flags;
    layout.codePage = uint16_t(options.codePage.number);
    std::vector<uint8_t> stubPart = MakeStubPart(stub, commandBlock, layout, options.stubCrc);
    out.WriteAt(0, stubPart.data(), stubPart.size());
    if (options.signing.kind == SigningKeyKind::None) {
        package.CommitAsExecutable(options.output);
        return;
    }
    // Signed into a second scratch file, so that a failure leaves neither behind.
    package.CloseFd();
    ScratchFile signedPackage(options.output, ".signed");
    signedPackage.CloseFd();
    SignPackage(package.Path(), signedPackage.Path(), options.signing, options.sourceDateEpoch);
    DescribeSignature(signedPackage.Path(), summary);
    signedPackage.CommitAsExecutable(options.output);
}

// Who signed and the timestamp, read back from the signed file as `check`
// reads them; a signature that `check` would fail is not delivered.
void DescribeSignature(const std::string& path, BuildSummary& summary) {
    InputFile file(path);
    std::vector<uint8_t> headers = file.ReadUpTo(0, PE_HEADERS_READ);
    PeImage image = ReadPeImage(headers.data(), headers.size());
    std::vector<uint8_t> table = file.ReadUpTo(image.certificateOffset, image.certificateSize);
    SignatureSummary signature = ReadSignature(table);
    SignatureVerdict verdict = VerifySignature(file, image, table);
    if (!verdict.failures.empty()) throw Refusal("the signed package does not verify: " + verdict.failures.front());
    summary.signer = signature.readable ? signature.signer : "(not readable: " + signature.why + ")";
    summary.timestamp = verdict.timestamp;
}

// Info-ZIP's zip on a UTF-8 system stores its names as UTF-8 but says so
// neither by bit 11 nor by an extra field. A name from a Unix archiver that
// is UTF-8 and not plain ASCII is taken for UTF-8 and flagged so; a name in a
// legacy code page is rarely valid UTF-8.
void MarkUnixUtf8Names(ZipArchive& archive) {
    enum { HOST_UNIX = 3 };
    for (ZipEntry& entry : archive.entries) {
        bool ascii = std::none_of(entry.name.begin(), entry.name.end(), [](char c) { return uint8_t(c) >= 0x80; });
        std::u16string wide;
        if ((entry.versionMadeBy >> 8) != HOST_UNIX || (entry.flags & ZIP_FLAG_UTF8_NAME) || ascii ||
            !Utf8ToUtf16(entry.name, &wide)) {
            continue;
        }
        entry.flags |= ZIP_FLAG_UTF8_NAME;
        entry.folder = NamesFolder(entry.name, Utf8Names());
    }
}

// A .zip source's encrypted entries, verified as the extractor will decode
// them when the password is given; without it, AES entries get a warning.
void VerifyEncryptedEntries(const ZipArchive& archive, const InputFile& source, const std::string& password,
                            std::vector<std::string>& warnings) {
    int unverified = 0;
    for (const ZipEntry& entry : archive.entries) {
        if (!entry.IsEncrypted() || entry.IsFolder()) continue;
        if (!password.empty()) {
            VerifyEntryData(source, entry, password);
        } else if (entry.method == ZIP_METHOD_AES) {
            ++unverified;
        }
    }
    if (unverified > 0) {
        warnings.push_back(std::to_string(unverified) + " AES-encrypted entries of " + source.Name() +
                           " could not be verified (authentication code, CRC-32): give the password to check them");
    }
}

}  // namespace

BuildSummary BuildPackage(const BuildOptions& options, ProgressLine& progress) {
    BuildSummary summary;
    summary.codePage = options.codePage.number;
    std::vector<uint8_t> commandBlock = MakeCommandBlock(options.strings);
    StubImage stub = ReadStubImage(options.stub);
    ApplyIdentity(stub, options.identity);
    if (options.sourceDateEpoch) ClampLinkTime(stub.bytes, stub.image.lfanew, *options.sourceDateEpoch);
    bool fromFolder = IsFolder(options.source);
    if (!fromFolder && options.aesStrength != EntryEncryption().aesStrength) {
        throw UsageError("--encryption chooses how a folder SOURCE is encrypted; a .zip file keeps the encryption it has");
    }

    // A spanned set's scratch files go into the set's folder, not beside -o.
    bool spanned = options.spanSize != 0;
    std::unique_ptr<SpanFolder> setFolder;
    if (spanned) setFolder = std::make_unique<SpanFolder>(options.spanDir, options.output);
    std::string scratchBeside = spanned ? setFolder->ScratchBeside() : options.output;
    std::unique_ptr<ScratchFile> package;
    if (!spanned) package = std::make_unique<ScratchFile>(options.output, ".tmp");

    std::unique_ptr<ScratchFile> zipped;
    std::string zipPath = options.source;
    if (fromFolder) {
        zipped = std::make_unique<ScratchFile>(scratchBeside, ".zip");
        zipped->CloseFd();
        std::vector<std::string> skipped = {zipped->Path()};
        skipped.push_back(spanned ? options.spanDir : options.output);
        if (package) skipped.push_back(package->Path());
        FolderZipRules rules{options.codePage, options.followLinks};
        ZipFolder(options.source, zipped->Path(), skipped, options.sourceDateEpoch, rules, progress, summary.warnings);
        zipPath = zipped->Path();
    }
    InputFile source(zipPath, options.source);
    ZipArchive archive = ReadZipArchive(source, options.codePage);
    if (archive.entries.empty()) throw Refusal(options.source + " holds no entries");
    if (!fromFolder) {
        MarkUnixUtf8Names(archive);
        VerifyEncryptedEntries(archive, source, options.password, summary.warnings);
    }
    std::vector<StoredName> names;
    for (const ZipEntry& entry : archive.entries) names.push_back({entry.name, entry.flags});
    RefuseBadNames(options.source, names, options.codePage);
    for (const std::string& warning : CaseCollisions(names, options.codePage)) summary.warnings.push_back(warning);
    if (options.sourceDateEpoch) {
        for (ZipEntry& entry : archive.entries) ClampEntryTime(entry, *options.sourceDateEpoch);
    }

    uint32_t flags = options.flags;
    if (!options.run.empty()) {
        RunAfter run = FindRunAfter(options.run, archive.entries, options.codePage, options.source);
        if (options.temp) run.options |= RUN_TEMP_FOLDER;
        // Windows refuses to start a program that asks for more rights than
        // its starter has (error 740); msiexec asks for them itself.
        if (!(run.options & RUN_MSI) && !options.identity.elevate) {
            std::vector<uint8_t> program = PlainEntryData(source, archive.entries[run.entry]);
            std::string level = program.empty() ? "" : ImageExecutionLevel(program.data(), program.size());
            if (level == "requireAdministrator" || level == "highestAvailable") {
                summary.warnings.push_back("--run: '" + run.program + "' asks for administrator rights (" + level +
                                           " in its manifest); Windows refuses to start it from a package that does not "
                                           "run with them (error 740): give --elevate");
            }
        }
        run.quietArguments = options.quietArgs;
        std::vector<uint8_t> record = MakeRunAfterRecord(run);
        commandBlock.insert(commandBlock.end(), record.begin(), record.end());
        flags |= SFX_RUN_AFTER;
        summary.run = run;
    }
    summary.folder = FromCodePage(options.strings[COMMAND_FOLDER], options.codePage);
    summary.elevated = options.identity.elevate;
    int knownLength = 0;
    const KnownFolder* known = FindKnownFolder(options.strings[COMMAND_FOLDER].c_str(), &knownLength);
    if (known != nullptr && known->csidl == KNOWN_FOLDER_PROGRAM_FILES && !options.identity.elevate) {
        summary.warnings.push_back("--folder starts with " + std::string(known->name) +
                                   ", where only an administrator may write; give --elevate so that the package asks for those rights");
    }
    bool encrypted = !options.password.empty() ||
                     std::any_of(archive.entries.begin(), archive.entries.end(), [](const ZipEntry& e) { return e.IsEncrypted(); });
    if (encrypted) flags |= SFX_ASK_PASSWORD;

    for (const ZipEntry& entry : archive.entries) {
        ++(entry.IsFolder() ? summary.folders : summary.files);
        summary.originalSize += entry.uncompressedSize;
    }
    // A .zip file keeps the encryption it has; its password only verifies it.
    EntryEncryption encryption{fromFolder ? options.password : "", options.aesStrength};
    summary.compressedSize = MeasureEntryData(archive, encryption);
    summary.encryption = fromFolder && !options.password.empty() ? DescribeEncryption(encryption)
                                                                  : DescribeEncryption(archive);
    if (!encryption.password.empty() && encryption.aesStrength == 0) {
        summary.warnings.push_back("--encryption zipcrypto is weak: a few known bytes of any file give the keys away; "
                                   "use it only for packages that must start before Windows 7");
    }
    if (spanned) {
        summary.flags = flags | SFX_SPANNED;
        SpannedSetOptions set;
        set.packagePath = options.output;
        set.spanDir = options.spanDir;
        set.sourceName = options.source;
        set.diskSize = options.spanSize;
        set.encryption = encryption;
        set.reproducible = options.sourceDateEpoch.has_value();
        set.stubCrc = options.stubCrc;
        set.codePage = options.codePage;
        summary.written = WriteSpannedSet(set, stub, commandBlock, archive, source, flags, *setFolder, progress);
    } else {
        summary.flags = flags;
        WriteSinglePackage(options, stub, commandBlock, archive, source, flags, *package, progress, summary);
        summary.written = {options.output};
    }
    progress.Clear();
    return summary;
}
