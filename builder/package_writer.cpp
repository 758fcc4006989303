// The package is the stub's file, then a last PE section at a 512-byte
// boundary holding the command block, the archive (offsets counting from the
// start of the package) and zero fill to the file alignment. The archive is
// written first, into the scratch file behind where the stub part will be;
// then the stub part, with its headers and SfxHeader completed and stubCrc
// computed last, goes in front of it.
#include "builder/package_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "builder/archive_writer.h"
#include "builder/errors.h"
#include "builder/folder_zip.h"
#include "builder/package_header.h"
#include "builder/stub_image.h"
#include "builder/zip_reader.h"

namespace {

bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct PackageLayout {
    uint64_t sectionOffset;  // also commandBlockOffset
    uint64_t archiveOffset;
    uint64_t end;            // after the zero fill
};

PackageLayout PlanPackage(const StubImage& stub, size_t commandBlockSize, uint64_t archiveSize) {
    PackageLayout layout;
    uint64_t alignment = std::max<uint64_t>(SFX_SECTION_ALIGNMENT, stub.image.fileAlignment);
    layout.sectionOffset = AlignUp(stub.bytes.size(), alignment);
    layout.archiveOffset = layout.sectionOffset + commandBlockSize;
    layout.end = AlignUp(layout.archiveOffset + archiveSize, stub.image.fileAlignment);
    if (layout.end > PACKAGE_MAX_SIZE) {
        throw Refusal("the package would be " + std::to_string(layout.end) +
                      " bytes; the extractor reads packages of up to 2 GiB - 1 bytes");
    }
    return layout;
}

// The stub part: the stub, zero fill up to the section, the command block, and
// the headers completed for the section that now ends the image.
std::vector<uint8_t> MakeStubPart(const StubImage& stub, const std::vector<uint8_t>& commandBlock,
                                  const PackageLayout& layout, const ArchiveLayout& archive, uint32_t flags, bool withCrc) {
    std::vector<uint8_t> part = stub.bytes;
    part.resize(size_t(layout.sectionOffset), 0);
    part.insert(part.end(), commandBlock.begin(), commandBlock.end());

    PeSection section;
    section.name = SFX_SECTION_NAME;
    section.virtualAddress = NextSectionAddress(stub.image);
    section.virtualSize = uint32_t(archive.end - layout.sectionOffset);
    section.rawOffset = uint32_t(layout.sectionOffset);
    section.rawSize = uint32_t(layout.end - layout.sectionOffset);
    section.characteristics = SFX_SECTION_CHARACTERISTICS;
    AppendPeSection(part, stub.image, section);

    uint8_t* at = &part[stub.headerAt];
    SfxHeader header = ReadSfxHeader(at);
    header.archiveOffset = uint32_t(layout.archiveOffset);
    header.commandBlockOffset = uint32_t(layout.sectionOffset);
    header.endRecordOffset = uint32_t(archive.endRecordOffset);
    header.totalSize = uint32_t(archive.totalSize);
    header.flags = flags;
    header.completeMarker = SFX_COMPLETE_MARKER;
    header.reserved2 = SFX_BUILT_RESERVED2;
    header.entryPoint = stub.image.entryPoint;
    WriteSfxHeader(at, header);

    uint32_t crc = 0;
    if (withCrc && !ComputeStubCrc(part.data(), part.size(), flags, &crc)) {
        throw Refusal("the stub part is too short for its self-check range");
    }
    WriteStubCrc(at, crc);
    return part;
}

}  // namespace

void BuildPackage(const BuildOptions& options) {
    std::vector<uint8_t> commandBlock = MakeCommandBlock(options.strings);
    StubImage stub = ReadStubImage(options.stub);
    bool fromFolder = IsFolder(options.source);
    if (!fromFolder && !options.password.empty()) {
        throw UsageError("--password encrypts a folder SOURCE; a .zip file keeps the encryption it has");
    }

    ScratchFile package(options.output, ".tmp");
    std::unique_ptr<ScratchFile> zipped;
    std::string zipPath = options.source;
    if (fromFolder) {
        zipped = std::make_unique<ScratchFile>(options.output, ".zip");
        zipped->CloseFd();
        ZipFolder(options.source, zipped->Path(), {options.output, package.Path(), zipped->Path()});
        zipPath = zipped->Path();
    }
    InputFile source(zipPath, options.source);
    ZipArchive archive = ReadZipArchive(source);
    if (archive.entries.empty()) throw Refusal(options.source + " holds no entries");

    PackageLayout layout = PlanPackage(stub, commandBlock.size(), MeasureArchive(archive, options.password));
    OutputWriter out(package.Fd(), options.output, layout.archiveOffset);
    ArchiveLayout written = WriteArchive(archive, source, out, options.password);
    if (written.totalSize > UINT32_MAX) throw Refusal(options.source + ": the files add up to 4 GiB or more");
    out.WriteZeros(layout.end - written.end);

    uint32_t flags = options.flags;
    bool encrypted = !options.password.empty() ||
                     std::any_of(archive.entries.begin(), archive.entries.end(), [](const ZipEntry& e) { return e.IsEncrypted(); });
    if (encrypted) flags |= SFX_ASK_PASSWORD;
    std::vector<uint8_t> stubPart = MakeStubPart(stub, commandBlock, layout, written, flags, options.stubCrc);
    out.WriteAt(0, stubPart.data(), stubPart.size());
    package.CommitAsExecutable(options.output);
}
