/*
 * Rewrites the stub's resource section so the package carries the packager's icon, version texts
 * or administrator request. The section the resource directory starts at is parsed into a list of
 * resources, the list is edited, and it is written out again at the same virtual address.
 * ReplaceSection then splices the new bytes over the old section, shifts any relocation section
 * behind it, fixes the section and directory entries and image sizes, and re-reads the PE image so
 * stub.image again matches stub.bytes.
 */
#include "builder/package/stub_identity.h"

#include <algorithm>

#include "builder/base/errors.h"
#include "builder/package/package_header.h"
#include "builder/pe/icon_file.h"
#include "builder/pe/manifest.h"
#include "builder/pe/resource_tree.h"

namespace {

enum : uint16_t { FIRST_ICON_ID = 1, ICON_GROUP_ID = 1 };

// Only a section that begins exactly at the resource directory counts; a zero-size directory, or
// one that starts inside a section, is refused.
size_t ResourceSectionIndex(const StubImage& stub) {
    PeDirectory directory = GetPeDirectory(stub.bytes.data(), stub.image, PE_DIRECTORY_RESOURCE);
    const std::vector<PeSection>& sections = stub.image.sections;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (directory.size != 0 && sections[i].virtualAddress == directory.address) return i;
    }
    throw Refusal("the stub has no resource section of its own to hold an icon, version texts and manifest");
}

// The language comes from the first numbered RT_GROUP_ICON, or 0 when there is none. Named
// resources of those types survive the erase. With three images the result is RT_ICON 1, 2, 3 and
// RT_GROUP_ICON 1 listing them.
void ReplaceIcon(std::vector<Resource>& resources, const std::string& path) {
    std::vector<IconImage> images = ReadIconFile(path);
    uint16_t language = 0;
    for (const Resource& r : resources) {
        if (!r.type.named && r.type.id == RT_GROUP_ICON_TYPE) {
            language = r.language;
            break;
        }
    }
    resources.erase(std::remove_if(resources.begin(), resources.end(),
                                   [](const Resource& r) {
                                       return !r.type.named && (r.type.id == RT_ICON_TYPE || r.type.id == RT_GROUP_ICON_TYPE);
                                   }),
                    resources.end());
    for (size_t i = 0; i < images.size(); ++i) {
        Resource icon;
        icon.type.id = RT_ICON_TYPE;
        icon.name.id = uint16_t(FIRST_ICON_ID + i);
        icon.language = language;
        icon.data = images[i].data;
        resources.push_back(icon);
    }
    Resource group;
    group.type.id = RT_GROUP_ICON_TYPE;
    group.name.id = ICON_GROUP_ID;
    group.language = language;
    group.data = MakeIconGroup(images, FIRST_ICON_ID);
    resources.push_back(group);
}

// Only the first numbered version resource is edited; its other contents are kept by
// ReplaceVersionTexts.
void ReplaceVersion(std::vector<Resource>& resources, const VersionTexts& texts) {
    for (Resource& r : resources) {
        if (!r.type.named && r.type.id == RT_VERSION_TYPE) {
            r.data = ReplaceVersionTexts(r.data, texts);
            return;
        }
    }
    throw Refusal("the stub has no version resource whose texts could be replaced");
}

// Puts the new resource section in place of the old one. Sections behind it
// move with it; only the base relocations may be there, since their data
// does not depend on where they lie.
void ReplaceSection(StubImage& stub, size_t index, const std::vector<uint8_t>& contents) {
    const PeImage& image = stub.image;
    const PeSection old = image.sections[index];
    PeDirectory relocations = GetPeDirectory(stub.bytes.data(), image, PE_DIRECTORY_BASE_RELOCATION);
    for (size_t i = 0; i < image.sections.size(); ++i) {
        const PeSection& s = image.sections[i];
        // Behind means later in memory or, for a section with file data, later in the file.
        bool behind = s.virtualAddress > old.virtualAddress || (s.rawSize != 0 && s.rawOffset > old.rawOffset);
        // Such a section must come after the resources in the table and be the non-empty
        // relocation section.
        if (behind && (i < index || s.virtualAddress != relocations.address || relocations.size == 0)) {
            throw Refusal("the stub's section " + s.name + " lies behind its resources and cannot be moved");
        }
    }
    // Everything from the old section's file offset onward is rebuilt, so the header must lie
    // before it.
    if (stub.headerAt >= old.rawOffset) throw Refusal("the stub's package header lies behind its resources");

    uint32_t rawSize = uint32_t(AlignUp(contents.size(), image.fileAlignment));
    // The linker may leave the last raw size unaligned; the next section starts aligned.
    int64_t rawShift = int64_t(rawSize) - int64_t(AlignUp(old.rawSize, image.fileAlignment));
    // The old span is the larger of its sizes, aligned: with 0x1000 alignment, an old virtual size
    // of 0x1800 spans 0x2000, new contents of 0x2400 span 0x3000, so later sections move up by
    // 0x1000.
    int64_t addressShift = int64_t(AlignUp(contents.size(), image.sectionAlignment)) -
                           int64_t(AlignUp(std::max(old.virtualSize, old.rawSize), image.sectionAlignment));
    std::vector<uint8_t> bytes(stub.bytes.begin(), stub.bytes.begin() + old.rawOffset);
    bytes.insert(bytes.end(), contents.begin(), contents.end());
    bytes.resize(size_t(old.rawOffset) + rawSize, 0);
    // This image size holds when no section follows.
    uint32_t sizeOfImage = uint32_t(AlignUp(uint64_t(old.virtualAddress) + contents.size(), image.sectionAlignment));
    for (size_t i = index + 1; i < image.sections.size(); ++i) {
        PeSection moved = image.sections[i];
        if (moved.rawSize != 0) {
            // A section that starts inside the resources' data would move to before its own start.
            if (uint64_t(moved.rawOffset) < uint64_t(old.rawOffset) + AlignUp(old.rawSize, image.fileAlignment)) {
                throw Refusal("the stub's section " + moved.name + " overlaps its resources");
            }
            // Zero fill up to the section's shifted offset; a negative rawShift shrinks the gap.
            bytes.resize(size_t(int64_t(moved.rawOffset) + rawShift), 0);
            bytes.insert(bytes.end(), stub.bytes.begin() + moved.rawOffset, stub.bytes.begin() + moved.rawOffset + moved.rawSize);
            moved.rawOffset = uint32_t(int64_t(moved.rawOffset) + rawShift);
        }
        moved.virtualAddress = uint32_t(int64_t(moved.virtualAddress) + addressShift);
        SetPeSection(bytes.data(), image, i, moved);
        // The relocation directory's address follows the moved section.
        relocations.address = moved.virtualAddress;
        SetPeDirectory(bytes.data(), image, PE_DIRECTORY_BASE_RELOCATION, relocations);
        sizeOfImage = uint32_t(AlignUp(uint64_t(moved.virtualAddress) + std::max(moved.virtualSize, moved.rawSize),
                                       image.sectionAlignment));
    }
    PeSection resized = old;
    resized.virtualSize = uint32_t(contents.size());
    resized.rawSize = rawSize;
    SetPeSection(bytes.data(), image, index, resized);
    // The directory's size is the exact content size, not the aligned raw size.
    SetPeDirectory(bytes.data(), image, PE_DIRECTORY_RESOURCE, {old.virtualAddress, uint32_t(contents.size())});
    // Initialised data grows or shrinks by as much as the file data did.
    uint32_t initialised = uint32_t(int64_t(GetPeSizeOfInitializedData(bytes.data(), image)) + rawShift);
    SetPeSizes(bytes.data(), image, sizeOfImage, initialised, 0);

    stub.bytes = std::move(bytes);
    stub.image = ReadPeImage(stub.bytes.data(), stub.bytes.size());
}

}  // namespace

// The early return leaves the stub untouched. A Refusal from parsing is rethrown with a prefix
// naming the stub's resources.
void ApplyIdentity(StubImage& stub, const StubIdentity& identity) {
    if (identity.icon.empty() && identity.versionTexts.empty() && !identity.elevate) return;
    size_t index = ResourceSectionIndex(stub);
    const PeSection& section = stub.image.sections[index];
    std::vector<Resource> resources;
    try {
        resources = ReadResources(stub.bytes.data(), stub.bytes.size(), stub.image, section);
    } catch (const Refusal& e) {
        throw Refusal(std::string("the stub's resources: ") + e.what());
    }
    if (!identity.icon.empty()) ReplaceIcon(resources, identity.icon);
    if (!identity.versionTexts.empty()) ReplaceVersion(resources, identity.versionTexts);
    if (identity.elevate) RequireAdministrator(resources);
    // The section's own virtual address is passed because resource data entries hold addresses
    // relative to the image.
    ReplaceSection(stub, index, WriteResources(resources, section.virtualAddress));
    // A limit of 2 is enough to tell none, one and more apart.
    if (FindHeaderMagic(stub.bytes.data(), stub.bytes.size(), 2).size() != 1) {
        throw Refusal("the icon or the version texts hold the package header's magic, which must occur once");
    }
}
