// libFuzzer: any bytes as the --icon file: the icon reader, the group
// resource made of it, and the stub's resource section written anew with the
// icon, which must read back as the same images.
//
//   scripts/fuzz fuzz_icon 600
#include <stdio.h>

#include "builder/base/errors.h"
#include "builder/package/package_header.h"
#include "builder/package/stub_identity.h"
#include "builder/pe/icon_file.h"
#include "builder/pe/resource_tree.h"
#include "builder_fuzz.h"

using namespace builder_fuzz;

namespace {

const char kTarget[] = "fuzz_icon";

// The icon resources of a stub written with the icon, read back.
std::vector<std::vector<uint8_t>> IconsWritten(const StubImage& stub) {
    PeImage image = ReadPeImage(stub.bytes.data(), stub.bytes.size());
    PeDirectory directory = GetPeDirectory(stub.bytes.data(), image, PE_DIRECTORY_RESOURCE);
    for (const PeSection& section : image.sections) {
        if (section.virtualAddress != directory.address) continue;
        std::vector<std::vector<uint8_t>> icons;
        for (const Resource& r : ReadResources(stub.bytes.data(), stub.bytes.size(), image, section)) {
            if (!r.type.named && r.type.id == RT_ICON_TYPE) icons.push_back(r.data);
        }
        return icons;
    }
    Fault(kTarget, "the stub written with the icon has no resource section");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const StubImage stub = ReadStubImage(FuzzStubPath());
    const std::string& run = NewScratch();
    StubIdentity identity;
    identity.icon = run + "/icon.ico";
    WriteFile(identity.icon, data, size);
    std::vector<IconImage> images;
    try {
        images = ReadIconFile(identity.icon);
    } catch (const Refusal&) {
        return 0;
    }
    std::vector<uint8_t> group = MakeIconGroup(images, 1);
    if (group.size() != 6 + 14 * images.size()) Fault(kTarget, "the group resource has the wrong size");
    StubImage withIcon = stub;
    try {
        ApplyIdentity(withIcon, identity);
    } catch (const Refusal& e) {
        // Only the package header's magic in an image may refuse it here.
        if (!FindHeaderMagic(data, size, 1).empty()) return 0;
        Fault(kTarget, std::string("an icon the reader took was refused: ") + e.what());
    }
    std::vector<std::vector<uint8_t>> written;
    try {
        written = IconsWritten(withIcon);
    } catch (const Refusal& e) {
        Fault(kTarget, std::string("the stub written with the icon does not read back: ") + e.what());
    }
    if (written.size() != images.size()) Fault(kTarget, "the stub holds another number of icon images");
    for (size_t i = 0; i < images.size(); ++i) {
        if (written[i] != images[i].data) Fault(kTarget, "image " + std::to_string(i + 1) + " was written otherwise");
    }
    return 0;
}
