// libFuzzer, differential: any bytes as the .zip SOURCE of `build`. When
// build accepts them, `check` must accept the package it wrote (with a
// spanned set, the set), and in a single package the walk the extractor
// makes must meet the same entries, in the same order, with the same names,
// flags, methods, sizes and CRC-32s as the central directory, and those must
// be the source's. The extraction engine itself (built here over the Win32
// layer, as tests/native builds it) must then extract the package whole,
// into files of the central directory's sizes and CRC-32s; that part runs
// for code page 1252 (the layer's names are single-byte) and packages
// without encryption. A disagreement aborts.
//
//   scripts/fuzz fuzz_build_check 600
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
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
#include "harness/engine_session.h"
#include "harness/win32/layer.h"
#include "resources/resource_store.h"
#include "startup/release.h"

using namespace builder_fuzz;

namespace {

const char kTarget[] = "fuzz_build_check";

// The report of check, when there is one, says more.
void Disagree(const std::string& what, const std::string& report = "") { Fault(kTarget, what + "\n" + report); }

// The package's walk against its central directory, and both against the source.
ZipArchive CompareWalk(const std::string& path, const ZipArchive& source, const TargetCodePage& page, SfxHeader* read) {
    InputFile package(path);
    std::vector<uint8_t> prefix = package.ReadUpTo(0, 1 << 20);
    std::vector<size_t> magic = FindHeaderMagic(prefix.data(), prefix.size(), 1);
    if (magic.empty()) Disagree("the package has no header");
    SfxHeader header = ReadSfxHeader(&prefix[magic[0]]);
    *read = header;
    std::vector<WalkedEntry> walked;
    std::string error = WalkLikeExtractor(package, header.archiveOffset, header.endRecordOffset, &walked);
    if (!error.empty()) Disagree("the extractor's walk stops: " + error);
    ZipArchive listed = ReadZipArchive(package, page);
    if (walked.size() != listed.entries.size() || listed.entries.size() != source.entries.size()) {
        Disagree("the walk meets " + std::to_string(walked.size()) + " entries, the central directory lists " +
                     std::to_string(listed.entries.size()) + ", the source had " + std::to_string(source.entries.size()));
    }
    for (size_t i = 0; i < walked.size(); ++i) {
        const WalkedEntry& local = walked[i];
        const ZipEntry& entry = listed.entries[i];
        const ZipEntry& original = source.entries[i];
        std::string which = "entry " + std::to_string(i + 1) + " " + QuoteName(entry.name);
        if (local.offset != entry.localOffset) Disagree(which + ": the walk meets it elsewhere");
        if (local.name != entry.name || entry.name != original.name) Disagree(which + ": names differ");
        if (local.flags != entry.flags) Disagree(which + ": flags differ");
        if (local.method != entry.method || entry.method != original.method) Disagree(which + ": methods differ");
        if (local.crc != entry.crc || entry.crc != original.crc) Disagree(which + ": CRC-32s differ");
        if (local.compressedSize != entry.compressedSize || local.uncompressedSize != entry.uncompressedSize ||
            entry.uncompressedSize != original.uncompressedSize) {
            Disagree(which + ": sizes differ");
        }
    }
    return listed;
}

using Contents = std::multiset<std::pair<uint64_t, uint32_t>>;  // each file's size and CRC-32

// The files the central directory's entries become, by their normalised
// names as the layer makes them Unix names (single bytes widened, UTF-8 as
// it is): the last entry of a name wins, as the overwrite setting 1 has it.
// False when a name would not fit beside C:\out, where only the extractor
// could refuse it. A file and a folder of one name are a disagreement:
// build and check refuse them, since the extractor stops at the second.
bool ExpectedFiles(const ZipArchive& listed, const TargetCodePage& page, Contents* files) {
    enum { NAME_ROOM = 200 };  // MAX_PATH less the folder and then some
    std::map<std::u16string, std::pair<uint64_t, uint32_t>> byName;
    std::set<std::u16string> folders;
    for (const ZipEntry& entry : listed.entries) {
        std::u16string normal;
        EntryNameJudgement judged;
        if (entry.flags & ZIP_FLAG_UTF8_NAME) {
            std::u16string wide;
            if (!Utf8ToUtf16(entry.name, &wide)) Disagree("check accepts a name that is not UTF-8");
            normal.assign(wide.size() + 2, u'\0');
            judged = JudgeWideEntryName(wide.c_str(), &normal[0]);
        } else {
            std::string narrow(entry.name.size() + 2, '\0');
            judged = JudgeEntryName(entry.name.c_str(), &page.names, &narrow[0]);
            for (char c : narrow) normal.push_back(char16_t(uint8_t(c)));
        }
        normal.resize(std::char_traits<char16_t>::length(normal.c_str()));
        if (judged.verdict != ENTRY_NAME_ACCEPTED) Disagree("check accepts a name the rule refuses");
        if (normal.size() > NAME_ROOM) return false;
        for (size_t at = normal.find(u'\\'); at != std::u16string::npos; at = normal.find(u'\\', at + 1)) {
            folders.insert(normal.substr(0, at));
        }
        if (judged.folder || entry.IsFolder()) continue;
        byName[normal] = {entry.uncompressedSize, entry.crc};
    }
    for (const auto& file : byName) {
        if (folders.count(file.first)) Disagree("check accepts a file and a folder of one name");
        files->insert(file.second);
    }
    return true;
}

// The package through the extraction engine, as the stub runs it with the
// overwrite setting 1 and no password, into C:\out beside it.
void Extract(const std::string& run, const SfxHeader& header, const ZipArchive& listed, const TargetCodePage& page) {
    Contents expected;
    if (!ExpectedFiles(listed, page, &expected)) return;
    mkdir((run + "/out").c_str(), 0777);
    layer::Reset();
    layer::MapDrive('C', run);
    // 0: the package opened, the run ended complete (startup/abort.h, whose
    // exit codes the builder's errors.h names too, is not included here).
    int result = engine_session::OpenPackage("C:\\SETUP.EXE", header.archiveOffset, header.totalSize);
    if (result == 0) result = engine_session::RunEngine("C:\\out", 1);
    std::vector<layer::Box> boxes = layer::TakeBoxes();
    layer::TakeChanges();
    ReleaseBuffers();
    ReleaseResourceStore();
    if (result != 0) {
        Disagree("the extractor stops on a package check accepts: " + (boxes.empty() ? std::string() : boxes[0].text));
    }
    Contents written;
    for (const auto& item : std::filesystem::recursive_directory_iterator(run + "/out")) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        written.insert({bytes.size(), uint32_t(crc32(0, bytes.data(), uInt(bytes.size())))});
    }
    if (written != expected) {
        Disagree("the extractor wrote " + std::to_string(written.size()) + " files, the central directory names " +
                     std::to_string(expected.size()) + " or their sizes or CRC-32s differ");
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
    // Half of them for 1252, where the engine's part runs.
    options.codePage = choice & 0x80000 ? MakeTargetCodePage(DEFAULT_CODE_PAGE) : ChosenCodePage(choice);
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
    SfxHeader header;
    if (options.spanSize != 0) return 0;
    ZipArchive listed = CompareWalk(options.output, source, options.codePage, &header);
    bool encrypted = std::any_of(listed.entries.begin(), listed.entries.end(), [](const ZipEntry& e) { return e.IsEncrypted(); });
    if (options.codePage.number == 1252 && !encrypted) Extract(run, header, listed, options.codePage);
    return 0;
}
