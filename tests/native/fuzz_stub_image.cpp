// libFuzzer: any bytes as the --stub image: the PE image reader, the stub's
// checks, its resources given another icon and version texts, and the stub
// part of a package made of it. What the builder writes must read back as a
// PE image with the package's section last and the header's magic once.
//
//   scripts/fuzz fuzz_stub_image 600
#include "builder/base/errors.h"
#include "builder/package/package_header.h"
#include "builder/package/stub_identity.h"
#include "builder/package/stub_part.h"
#include "builder_fuzz.h"

using namespace builder_fuzz;

namespace {

const char kTarget[] = "fuzz_stub_image";

// The stub part of a package with a small command block and a 22-byte archive.
void CheckStubPart(const StubImage& stub) {
    std::vector<uint8_t> commandBlock(5, 0);
    StubPartLayout layout = PlaceStubPart(stub, commandBlock.size());
    layout.endRecordOffset = layout.archiveOffset;
    layout.usedEnd = layout.archiveOffset + 22;
    layout.end = AlignUp(layout.usedEnd, stub.image.fileAlignment);
    std::vector<uint8_t> part = MakeStubPart(stub, commandBlock, layout, true);
    part.resize(size_t(layout.end), 0);
    PeImage written;
    try {
        written = ReadPeImage(part.data(), part.size());
    } catch (const Refusal& e) {
        Fault(kTarget, std::string("the stub part is not a PE image: ") + e.what());
    }
    if (written.sections.empty() || written.sections.back().name != SFX_SECTION_NAME ||
        written.sections.back().rawOffset != layout.sectionOffset) {
        Fault(kTarget, "the stub part's last section is not the package's");
    }
    if (FindHeaderMagic(part.data(), part.size(), 2).size() != 1) Fault(kTarget, "the stub part holds the magic twice");
    uint32_t crc = 0;
    SfxHeader header = ReadSfxHeader(&part[stub.headerAt]);
    if (!ComputeStubCrc(part.data(), size_t(layout.archiveOffset), header.flags, &crc) || crc != header.stubCrc) {
        Fault(kTarget, "the stub part's self-check does not match its stubCrc");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& run = NewScratch();
    WriteFile(run + "/stub.exe", data, size);
    WriteFile(run + "/icon.ico", SmallIcon());
    StubImage stub;
    try {
        stub = ReadStubImage(run + "/stub.exe");
    } catch (const Refusal&) {
        return 0;
    }
    StubIdentity identities[3];
    identities[1].icon = run + "/icon.ico";
    identities[2].icon = run + "/icon.ico";
    identities[2].versionTexts = {{"ProductName", "Fuzz"}, {"FileVersion", "1.2.3.4"}, {"Comments", ""}};
    for (const StubIdentity& identity : identities) {
        StubImage changed = stub;
        try {
            ApplyIdentity(changed, identity);
            CheckStubPart(changed);
        } catch (const Refusal&) {
        }
    }
    return 0;
}
