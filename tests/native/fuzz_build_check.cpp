// libFuzzer, differential: any bytes as the .zip SOURCE of `build`. When
// build accepts them, `check` must accept the package it wrote (with a
// spanned set, the set), and in a single package the walk the extractor
// makes must meet the same entries, in the same order, with the same names,
// flags, methods, sizes and CRC-32s as the central directory, and those must
// be the source's. A disagreement aborts.
//
//   scripts/fuzz 600 1 fuzz_build_check
#include <sstream>

#include "builder/base/errors.h"
#include "builder/base/file_io.h"
#include "builder/base/progress_line.h"
#include "builder/commands/package_check.h"
#include "builder/commands/package_writer.h"
#include "builder/package/package_header.h"
#include "builder/zip/archive_walk.h"
#include "builder/zip/zip_reader.h"
#include "builder_fuzz.h"

using namespace builder_fuzz;

namespace {

const char kTarget[] = "fuzz_build_check";

void Disagree(const std::string& what, const std::string& report) { Fault(kTarget, what + "\n" + report); }

// The package's walk against its central directory, and both against the source.
void CompareWalk(const std::string& path, const ZipArchive& source, const TargetCodePage& page) {
    InputFile package(path);
    std::vector<uint8_t> prefix = package.ReadUpTo(0, 1 << 20);
    std::vector<size_t> magic = FindHeaderMagic(prefix.data(), prefix.size(), 1);
    if (magic.empty()) Disagree("the package has no header", "");
    SfxHeader header = ReadSfxHeader(&prefix[magic[0]]);
    std::vector<WalkedEntry> walked;
    std::string error = WalkLikeExtractor(package, header.archiveOffset, header.endRecordOffset, &walked);
    if (!error.empty()) Disagree("the extractor's walk stops: " + error, "");
    ZipArchive listed = ReadZipArchive(package, page);
    if (walked.size() != listed.entries.size() || listed.entries.size() != source.entries.size()) {
        Disagree("the walk meets " + std::to_string(walked.size()) + " entries, the central directory lists " +
                     std::to_string(listed.entries.size()) + ", the source had " + std::to_string(source.entries.size()),
                 "");
    }
    for (size_t i = 0; i < walked.size(); ++i) {
        const WalkedEntry& local = walked[i];
        const ZipEntry& entry = listed.entries[i];
        const ZipEntry& original = source.entries[i];
        std::string which = "entry " + std::to_string(i + 1) + " " + QuoteName(entry.name);
        if (local.offset != entry.localOffset) Disagree(which + ": the walk meets it elsewhere", "");
        if (local.name != entry.name || entry.name != original.name) Disagree(which + ": names differ", "");
        if (local.flags != entry.flags) Disagree(which + ": flags differ", "");
        if (local.method != entry.method || entry.method != original.method) Disagree(which + ": methods differ", "");
        if (local.crc != entry.crc || entry.crc != original.crc) Disagree(which + ": CRC-32s differ", "");
        if (local.compressedSize != entry.compressedSize || local.uncompressedSize != entry.uncompressedSize ||
            entry.uncompressedSize != original.uncompressedSize) {
            Disagree(which + ": sizes differ", "");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& run = NewScratch();
    WriteFile(run + "/source.zip", data, size);
    uint32_t choice = Choice(data, size);
    BuildOptions options;
    options.source = run + "/source.zip";
    options.output = run + "/SETUP.EXE";
    options.stub = FuzzStubPath();
    options.quiet = true;
    options.codePage = ChosenCodePage(choice);
    if (choice & 0x20000) {
        options.spanSize = 9 * 1024 + (choice >> 20) % 4096;
        options.spanDir = run + "/set";
    }
    ZipArchive source;
    try {
        ProgressLine progress(false);
        BuildPackage(options, progress);
        InputFile sourceFile(options.source);
        source = ReadZipArchive(sourceFile, options.codePage);
    } catch (const Refusal&) {
        return 0;
    }
    CheckOptions check;
    check.codePage = options.codePage;
    check.package = options.spanSize == 0 ? options.output : run + "/set/disk1/SETUP.EXE";
    check.spanDir = options.spanDir;
    std::ostringstream report;
    try {
        if (!CheckPackage(check, report).empty()) Disagree("check refuses the package build wrote", report.str());
    } catch (const Refusal& e) {
        Disagree(std::string("check cannot read the package build wrote: ") + e.what(), report.str());
    }
    if (options.spanSize == 0) CompareWalk(options.output, source, options.codePage);
    return 0;
}
