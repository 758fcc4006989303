/*
 * Supplies what the builder fuzzers share: a scratch root per process, a run folder under it, a
 * synthetic PE32 stub with an icon, version and named resource, a 1x1 icon file, and input-derived
 * choices. Root is made lazily on first use, and both NewScratch and FuzzStubPath build their
 * paths on it. The stub is written once per process, while the run folder is wiped on every
 * NewScratch call. Choice hashes the input so the same input always picks the same code page and
 * options. Fault prints and aborts, which libFuzzer records as a crash.
 */
#include "builder_fuzz.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include "builder/base/little_endian.h"
#include "builder/pe/icon_file.h"
#include "builder/pe/resource_tree.h"
#include "format/package_header.h"

namespace builder_fuzz {

namespace {

// Declared ahead of Root so that Root's initialiser can register it with atexit.
void RemoveRoot();

const std::string& Root() {
    // Never destroyed, so that it outlives the exit handler that removes it.
    static const std::string* root = [] {
        const char* chosen = getenv("VELLOX_FUZZ_SCRATCH");
        // The process id in the default name keeps parallel fuzzing processes in separate folders;
        // a folder given by VELLOX_FUZZ_SCRATCH is used as it stands and kept.
        auto path = new std::string(chosen != nullptr ? chosen : "/tmp/vellox-builder-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(*path);
        // A folder of the process's own goes with it; a crash leaves it for a look.
        if (chosen == nullptr) atexit(RemoveRoot);
        return path;
    }();
    return *root;
}

// Root's static is already set by the time this runs, so it names the same folder and does not
// create a new one.
void RemoveRoot() { std::filesystem::remove_all(Root()); }

// Where the stub keeps its parts: headers up to 0x200, then one 0x200-byte
// section after another, each at the next 0x1000 in memory.
enum : uint32_t {
    // The PE signature sits at 0x40, the optional header 24 bytes later at 0x58 (4-byte signature
    // plus 20-byte file header), and the section table after its 224 bytes at 0x138.
    LFANEW = 0x40,
    OPTIONAL_HEADER = LFANEW + 24,
    OPTIONAL_SIZE = 224,
    SECTION_TABLE = OPTIONAL_HEADER + OPTIONAL_SIZE,
    FILE_ALIGNMENT = 0x200,
    SECTION_ALIGNMENT = 0x1000,
    // .text is at 0x1000 and .data at 0x2000, so .rsrc is third at 0x3000.
    RESOURCE_ADDRESS = 0x3000,
};
// Given to every resource of the stub.
enum { LANGUAGE_US = 1033 };

// A node of a version resource: length, value length, type, key, value, children.
std::vector<uint8_t> VersionNode(const char* key, uint16_t type, const std::vector<uint8_t>& value,
                                 const std::vector<std::vector<uint8_t>>& children) {
    // The six header bytes stay zero until the end, when the node's total size is known.
    std::vector<uint8_t> node(6, 0);
    // Each byte is widened to a 16-bit unit, so keys must be ASCII.
    for (const char* c = key; *c; ++c) AppendLe16(node, uint8_t(*c));
    AppendLe16(node, 0);
    // Pads to a 4-byte boundary, e.g. "ProductName": 6 + 22 + 2 = 30 bytes, padded to 32.
    node.resize((node.size() + 3) & ~size_t(3), 0);
    node.insert(node.end(), value.begin(), value.end());
    for (const std::vector<uint8_t>& child : children) {
        node.resize((node.size() + 3) & ~size_t(3), 0);
        node.insert(node.end(), child.begin(), child.end());
    }
    // The length covers the value and all children, truncated to 16 bits.
    PutLe16(&node[0], uint16_t(node.size()));
    // Type 1 is text, whose value length counts 16-bit units: "Vellox" plus terminator is 14
    // bytes, stored as 7.
    PutLe16(&node[2], uint16_t(type == 1 ? value.size() / 2 : value.size()));
    PutLe16(&node[4], type);
    return node;
}

// Nests VS_VERSION_INFO, StringFileInfo, the 040904b0 table and one ProductName string; of the
// 52-byte fixed block only the first two fields are set.
std::vector<uint8_t> VersionResource() {
    std::vector<uint8_t> fixed(52, 0);
    PutLe32(&fixed[0], 0xFEEF04BD);
    PutLe32(&fixed[4], 0x00010000);
    std::vector<uint8_t> text;
    for (const char* c = "Vellox"; *c; ++c) AppendLe16(text, uint8_t(*c));
    AppendLe16(text, 0);
    std::vector<uint8_t> product = VersionNode("ProductName", 1, text, {});
    std::vector<uint8_t> table = VersionNode("040904b0", 1, {}, {product});
    std::vector<uint8_t> strings = VersionNode("StringFileInfo", 1, {}, {table});
    return VersionNode("VS_VERSION_INFO", 0, fixed, {strings});
}

// Each section header is 40 bytes; virtual and raw size are both rawSize. The name is copied
// without terminator into the zeroed table, so it must fit in 8 bytes.
void PutSection(std::vector<uint8_t>& file, int index, const char* name, uint32_t address, uint32_t rawSize,
                uint32_t rawOffset, uint32_t characteristics) {
    uint8_t* header = &file[SECTION_TABLE + 40 * index];
    memcpy(header, name, strlen(name));
    PutLe32(header + 8, rawSize);
    PutLe32(header + 12, address);
    PutLe32(header + 16, rawSize);
    PutLe32(header + 20, rawOffset);
    PutLe32(header + 36, characteristics);
}

}  // namespace

// Wiped and remade on every call so nothing from the previous input is left in the run folder.
const std::string& NewScratch() {
    static const std::string run = Root() + "/run";
    std::filesystem::remove_all(run);
    std::filesystem::create_directories(run);
    return run;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = fopen(path.c_str(), "wb");
    bool written = file != nullptr && fwrite(data, 1, size, file) == size;
    // fclose is checked as well, since a buffered write can fail only when the file is closed.
    if (file == nullptr || fclose(file) != 0 || !written) {
        fprintf(stderr, "the fuzzer cannot write %s\n", path.c_str());
        abort();
    }
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) { WriteFile(path, data.data(), data.size()); }

std::vector<uint8_t> SmallIcon() {
    // One 1x1 image of 32 bits: a BMP header, one colour row, one mask row.
    std::vector<uint8_t> image(40 + 4 + 4, 0);
    PutLe32(&image[0], 40);
    PutLe32(&image[4], 1);
    // An icon image's height counts the colour rows and the mask rows, so one pixel high is
    // declared as 2.
    PutLe32(&image[8], 2);
    PutLe16(&image[12], 1);
    PutLe16(&image[14], 32);
    std::vector<uint8_t> icon;
    // Reserved 0, type 1, count 1: the 6-byte icon file header, then one 16-byte directory entry.
    AppendLe16(icon, 0);
    AppendLe16(icon, 1);
    AppendLe16(icon, 1);
    icon.insert(icon.end(), {1, 1, 0, 0});
    AppendLe16(icon, 1);
    AppendLe16(icon, 32);
    AppendLe32(icon, uint32_t(image.size()));
    // The image data begins right after the 6-byte header and the 16-byte entry.
    AppendLe32(icon, 6 + 16);
    icon.insert(icon.end(), image.begin(), image.end());
    return icon;
}

std::vector<uint8_t> FuzzStub() {
    IconImage image;
    image.width = image.height = 1;
    image.planes = 1;
    image.bitCount = 32;
    std::vector<uint8_t> icon = SmallIcon();
    // RT_ICON holds only the image bytes, so the file's 22 header bytes are dropped.
    image.data.assign(icon.begin() + 6 + 16, icon.end());
    std::vector<Resource> resources(4);
    resources[0].type.id = RT_ICON_TYPE;
    resources[0].name.id = 1;
    resources[0].data = image.data;
    resources[1].type.id = RT_GROUP_ICON_TYPE;
    resources[1].name.id = 1;
    resources[1].data = MakeIconGroup({image}, 1);
    resources[2].type.id = RT_VERSION_TYPE;
    resources[2].name.id = 1;
    resources[2].data = VersionResource();
    resources[3].type.named = true;  // a type and a name given as strings
    resources[3].type.name = u"FUZZ";
    resources[3].name.named = true;
    resources[3].name.name = u"SEED";
    resources[3].data = {'s', 'e', 'e', 'd'};
    for (Resource& resource : resources) resource.language = LANGUAGE_US;
    // The tree is laid out for address 0x3000 so that its data addresses point inside .rsrc.
    std::vector<uint8_t> rsrc = WriteResources(resources, RESOURCE_ADDRESS);
    // Rounded up to the file alignment, e.g. 700 bytes become 1024.
    uint32_t rsrcSize = uint32_t((rsrc.size() + FILE_ALIGNMENT - 1) / FILE_ALIGNMENT * FILE_ALIGNMENT);

    // Headers, .text and .data take 0x200 bytes each, then the resource section follows.
    std::vector<uint8_t> file(3 * FILE_ALIGNMENT + rsrcSize, 0);
    file[0] = 'M';
    file[1] = 'Z';
    PutLe32(&file[PE_LFANEW_OFFSET], LFANEW);
    file[LFANEW] = 'P';
    file[LFANEW + 1] = 'E';
    PutLe16(&file[LFANEW + 4], 0x14C);  // i386
    PutLe16(&file[LFANEW + 6], 3);      // sections
    PutLe16(&file[LFANEW + 20], OPTIONAL_SIZE);
    PutLe16(&file[LFANEW + 22], 0x0102);  // executable, 32-bit
    uint8_t* optional = &file[OPTIONAL_HEADER];
    PutLe16(optional, 0x10B);  // PE32
    PutLe32(optional + 16, SECTION_ALIGNMENT);  // entry point: the start of .text
    PutLe32(optional + 28, 0x400000);           // image base
    PutLe32(optional + 32, SECTION_ALIGNMENT);
    PutLe32(optional + 36, FILE_ALIGNMENT);
    PutLe16(optional + 40, 4);  // operating system version
    PutLe16(optional + 48, 4);  // subsystem version
    // The image size is the resource address plus the section rounded to 0x1000, e.g. 1024 bytes
    // give 0x4000.
    PutLe32(optional + 56, RESOURCE_ADDRESS + (rsrcSize + SECTION_ALIGNMENT - 1) / SECTION_ALIGNMENT * SECTION_ALIGNMENT);
    PutLe32(optional + 60, FILE_ALIGNMENT);  // size of headers
    PutLe16(optional + 68, 2);               // GUI
    PutLe32(optional + 92, 16);              // data directories
    // The resource directory holds the unrounded size, while the section header holds the rounded
    // one.
    PutLe32(optional + 96 + 8 * PE_DIRECTORY_RESOURCE, RESOURCE_ADDRESS);
    PutLe32(optional + 96 + 8 * PE_DIRECTORY_RESOURCE + 4, uint32_t(rsrc.size()));
    PutSection(file, 0, ".text", SECTION_ALIGNMENT, FILE_ALIGNMENT, FILE_ALIGNMENT, 0x60000020);
    PutSection(file, 1, ".data", 2 * SECTION_ALIGNMENT, FILE_ALIGNMENT, 2 * FILE_ALIGNMENT, 0xC0000040);
    PutSection(file, 2, ".rsrc", RESOURCE_ADDRESS, rsrcSize, 3 * FILE_ALIGNMENT, 0x40000040);
    file[FILE_ALIGNMENT] = 0xC3;  // ret
    SfxHeader header;
    // A default SfxHeader is copied as raw bytes to the start of .data.
    memcpy(&file[2 * FILE_ALIGNMENT], &header, sizeof header);
    memcpy(&file[3 * FILE_ALIGNMENT], rsrc.data(), rsrc.size());
    return file;
}

const std::string& FuzzStubPath() {
    static const std::string path = [] {
        // Written beside the run folder, so NewScratch's wipe does not remove it.
        std::string stub = Root() + "/stub.exe";
        WriteFile(stub, FuzzStub());
        return stub;
    }();
    return path;
}

uint32_t Choice(const uint8_t* data, size_t size) {
    uint32_t hash = 2166136261u;  // FNV-1a
    // FNV-1a over 32 bits: an empty input returns the offset basis unchanged.
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

TargetCodePage ChosenCodePage(uint32_t choice) {
    static const unsigned kPages[] = {1252, 932, 936, 949, 950, 874, 1250, 1251, 1253, 1254, 1255, 1256, 1257, 1258};
    // The list holds 14 pages, so e.g. choice 15 picks 932.
    return MakeTargetCodePage(kPages[choice % (sizeof kPages / sizeof kPages[0])]);
}

void Fault(const char* target, const std::string& what) {
    fprintf(stderr, "%s: %s\n", target, what.c_str());
    // abort rather than exit, so libFuzzer saves the input as a crash.
    abort();
}

}  // namespace builder_fuzz
