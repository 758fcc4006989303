#include "builder/pe/pe_image.h"

#include <string.h>

#include <algorithm>

#include "builder/base/errors.h"
#include "builder/base/little_endian.h"
#include "format/package_header.h"

namespace {

enum : uint16_t { DOS_MAGIC = 0x5A4D, PE32_MAGIC = 0x10B, PE32_PLUS_MAGIC = 0x20B };
enum : uint16_t { MACHINE_I386 = 0x14C, MACHINE_AMD64 = 0x8664 };
enum : uint32_t { PE_SIGNATURE = 0x00004550 };
enum {
    FILE_HEADER_SIZE = 20,
    SECTION_HEADER_SIZE = 40,
    SECTION_NAME_SIZE = 8,
    MAX_FILE_ALIGNMENT = 65536,
};
// Offsets in the file header, from the PE signature.
enum { FH_MACHINE = 4, FH_SECTION_COUNT = 6, FH_OPTIONAL_SIZE = 20, OPTIONAL_HEADER_START = 24 };
// Offsets in the optional header; equal in PE32 and PE32+ up to CheckSum.
enum {
    OH_MAGIC = 0,
    OH_SIZE_OF_INITIALIZED_DATA = 8,
    OH_ENTRY_POINT = 16,
    OH_SECTION_ALIGNMENT = 32,
    OH_FILE_ALIGNMENT = 36,
    OH_SIZE_OF_IMAGE = 56,
    OH_SIZE_OF_HEADERS = 60,
    OH_CHECKSUM = 64,
    OH_DIRECTORY_COUNT_PE32 = 92,
    OH_DIRECTORY_COUNT_PE32_PLUS = 108,
};
// Offsets in a section header.
enum { SH_VIRTUAL_SIZE = 8, SH_VIRTUAL_ADDRESS = 12, SH_RAW_SIZE = 16, SH_RAW_OFFSET = 20, SH_CHARACTERISTICS = 36 };

bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// The first byte of section data: new section headers must end before it.
uint32_t FirstRawOffset(const PeImage& image) {
    uint32_t first = image.sizeOfHeaders;
    for (const PeSection& s : image.sections) {
        if (s.rawSize != 0) first = std::min(first, s.rawOffset);
    }
    return first;
}

}  // namespace

uint64_t AlignUp(uint64_t v, uint64_t alignment) { return (v + alignment - 1) / alignment * alignment; }

PeImage ReadPeImage(const uint8_t* file, size_t size) {
    if (size < PE_DOS_HEADER_SIZE || GetLe16(file) != DOS_MAGIC) throw Refusal("not a Windows executable (no MZ header)");
    PeImage image;
    image.lfanew = GetLe32(file + PE_LFANEW_OFFSET);
    if (image.lfanew > size || size - image.lfanew < OPTIONAL_HEADER_START || GetLe32(file + image.lfanew) != PE_SIGNATURE) {
        throw Refusal("not a PE executable (no PE signature)");
    }
    const uint8_t* pe = file + image.lfanew;
    image.machine = GetLe16(pe + FH_MACHINE);
    size_t sectionCount = GetLe16(pe + FH_SECTION_COUNT);
    size_t optionalSize = GetLe16(pe + FH_OPTIONAL_SIZE);
    image.optionalHeader = image.lfanew + OPTIONAL_HEADER_START;
    image.sectionTable = image.optionalHeader + optionalSize;
    if (optionalSize < OH_DIRECTORY_COUNT_PE32 + 4 || image.sectionTable + sectionCount * SECTION_HEADER_SIZE > size) {
        throw Refusal("the PE headers are cut short");
    }
    const uint8_t* optional = file + image.optionalHeader;
    uint16_t magic = GetLe16(optional + OH_MAGIC);
    if (magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC) throw Refusal("the PE optional header is neither PE32 nor PE32+");
    image.pe32Plus = magic == PE32_PLUS_MAGIC;
    image.entryPoint = GetLe32(optional + OH_ENTRY_POINT);
    image.sectionAlignment = GetLe32(optional + OH_SECTION_ALIGNMENT);
    image.fileAlignment = GetLe32(optional + OH_FILE_ALIGNMENT);
    image.sizeOfImage = GetLe32(optional + OH_SIZE_OF_IMAGE);
    image.sizeOfHeaders = GetLe32(optional + OH_SIZE_OF_HEADERS);
    if (!IsPowerOfTwo(image.fileAlignment) || image.fileAlignment > MAX_FILE_ALIGNMENT ||
        !IsPowerOfTwo(image.sectionAlignment) || image.sectionAlignment < image.fileAlignment) {
        throw Refusal("the PE alignments are not valid");
    }
    size_t countAt = image.pe32Plus ? OH_DIRECTORY_COUNT_PE32_PLUS : OH_DIRECTORY_COUNT_PE32;
    if (optionalSize >= countAt + 4) {
        // Only the entries that the optional header has room for count.
        size_t room = (optionalSize - countAt - 4) / PE_DIRECTORY_ENTRY_SIZE;
        image.directoryCount = uint32_t(std::min<size_t>(GetLe32(optional + countAt), room));
        image.directories = image.optionalHeader + countAt + 4;
    }
    PeDirectory certificate = GetPeDirectory(file, image, PE_DIRECTORY_CERTIFICATE);
    image.certificateSize = certificate.size;
    image.certificateOffset = certificate.address;
    for (size_t i = 0; i < sectionCount; ++i) {
        const uint8_t* header = file + image.sectionTable + i * SECTION_HEADER_SIZE;
        PeSection section;
        section.name.assign(reinterpret_cast<const char*>(header), strnlen(reinterpret_cast<const char*>(header), SECTION_NAME_SIZE));
        section.virtualSize = GetLe32(header + SH_VIRTUAL_SIZE);
        section.virtualAddress = GetLe32(header + SH_VIRTUAL_ADDRESS);
        section.rawSize = GetLe32(header + SH_RAW_SIZE);
        section.rawOffset = GetLe32(header + SH_RAW_OFFSET);
        section.characteristics = GetLe32(header + SH_CHARACTERISTICS);
        image.sections.push_back(section);
    }
    return image;
}

uint32_t NextSectionAddress(const PeImage& image) {
    uint64_t end = image.sizeOfHeaders;
    for (const PeSection& s : image.sections) {
        end = std::max<uint64_t>(end, uint64_t(s.virtualAddress) + std::max(s.virtualSize, s.rawSize));
    }
    return uint32_t(AlignUp(std::max<uint64_t>(end, image.sizeOfImage), image.sectionAlignment));
}

void AppendPeSection(std::vector<uint8_t>& file, const PeImage& image, const PeSection& section) {
    size_t at = image.sectionTable + image.sections.size() * SECTION_HEADER_SIZE;
    size_t room = std::min<size_t>({FirstRawOffset(image), image.sizeOfHeaders, file.size()});
    if (at + SECTION_HEADER_SIZE > room ||
        std::any_of(file.begin() + long(at), file.begin() + long(at + SECTION_HEADER_SIZE), [](uint8_t b) { return b != 0; })) {
        throw Refusal("the stub's PE headers have no room for another section header");
    }
    uint8_t* header = &file[at];
    memcpy(header, section.name.data(), std::min<size_t>(section.name.size(), SECTION_NAME_SIZE));
    PutLe32(header + SH_VIRTUAL_SIZE, section.virtualSize);
    PutLe32(header + SH_VIRTUAL_ADDRESS, section.virtualAddress);
    PutLe32(header + SH_RAW_SIZE, section.rawSize);
    PutLe32(header + SH_RAW_OFFSET, section.rawOffset);
    PutLe32(header + SH_CHARACTERISTICS, section.characteristics);

    PutLe16(&file[image.lfanew + FH_SECTION_COUNT], uint16_t(image.sections.size() + 1));
    uint8_t* optional = &file[image.optionalHeader];
    PutLe32(optional + OH_SIZE_OF_IMAGE,
            uint32_t(AlignUp(uint64_t(section.virtualAddress) + section.virtualSize, image.sectionAlignment)));
    PutLe32(optional + OH_SIZE_OF_INITIALIZED_DATA, GetLe32(optional + OH_SIZE_OF_INITIALIZED_DATA) + section.rawSize);
    PutLe32(optional + OH_CHECKSUM, 0);
}

size_t PeChecksumOffset(const PeImage& image) { return image.optionalHeader + OH_CHECKSUM; }

size_t PeDirectoryOffset(const PeImage& image, int index) { return image.directories + size_t(index) * PE_DIRECTORY_ENTRY_SIZE; }

PeDirectory GetPeDirectory(const uint8_t* file, const PeImage& image, int index) {
    PeDirectory directory;
    if (index < 0 || uint32_t(index) >= image.directoryCount) return directory;
    const uint8_t* at = file + image.directories + size_t(index) * PE_DIRECTORY_ENTRY_SIZE;
    directory.address = GetLe32(at);
    directory.size = GetLe32(at + 4);
    return directory;
}

void SetPeDirectory(uint8_t* file, const PeImage& image, int index, const PeDirectory& directory) {
    if (index < 0 || uint32_t(index) >= image.directoryCount) throw Refusal("the PE headers have no such data directory");
    uint8_t* at = file + image.directories + size_t(index) * PE_DIRECTORY_ENTRY_SIZE;
    PutLe32(at, directory.address);
    PutLe32(at + 4, directory.size);
}

void SetPeSection(uint8_t* file, const PeImage& image, size_t i, const PeSection& section) {
    uint8_t* header = file + image.sectionTable + i * SECTION_HEADER_SIZE;
    PutLe32(header + SH_VIRTUAL_SIZE, section.virtualSize);
    PutLe32(header + SH_VIRTUAL_ADDRESS, section.virtualAddress);
    PutLe32(header + SH_RAW_SIZE, section.rawSize);
    PutLe32(header + SH_RAW_OFFSET, section.rawOffset);
}

void SetPeSizes(uint8_t* file, const PeImage& image, uint32_t sizeOfImage, uint32_t sizeOfInitializedData,
                uint32_t checkSum) {
    uint8_t* optional = file + image.optionalHeader;
    PutLe32(optional + OH_SIZE_OF_IMAGE, sizeOfImage);
    PutLe32(optional + OH_SIZE_OF_INITIALIZED_DATA, sizeOfInitializedData);
    PutLe32(optional + OH_CHECKSUM, checkSum);
}

uint32_t GetPeSizeOfInitializedData(const uint8_t* file, const PeImage& image) {
    return GetLe32(file + image.optionalHeader + OH_SIZE_OF_INITIALIZED_DATA);
}

std::string DescribeMachine(const PeImage& image) {
    std::string kind = image.pe32Plus ? "PE32+" : "PE32";
    if (image.machine == MACHINE_I386) return kind + " (i386)";
    if (image.machine == MACHINE_AMD64) return kind + " (x86-64)";
    return kind;
}
