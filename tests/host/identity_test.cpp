// A package's identity: the stub's own icon and version resource, the
// packager's in their place, and icon files that are refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/resource_view.h"
#include "support/tools.h"

namespace {

// Windows resource type numbers for a single icon image, the icon group that lists the images, and
// the version resource.
enum : uint16_t { RT_ICON = 3, RT_GROUP_ICON = 14, RT_VERSION = 16 };
const char* const kStubs[] = {VELLOX_STUB32, VELLOX_STUB64};

// The fields an icon directory entry carries for one image, plus the image's bytes.
struct IconImageFixture {
    uint8_t width, height;
    uint16_t bitCount;
    std::vector<uint8_t> data;
};

// A BMP icon image of side n at 32 bits per pixel: header, colour rows, mask rows.
IconImageFixture BmpImage(uint8_t n, uint8_t shade) {
    // BITMAPINFOHEADER: its own size 40, the width, and a height doubled because an icon's height
    // counts both the colour rows and the mask rows; then one plane and 32 bits per pixel.
    std::vector<uint8_t> d(40, 0);
    PutLe32(d, 0, 40);
    PutLe32(d, 4, n);
    PutLe32(d, 8, uint32_t(n) * 2);
    PutLe16(d, 12, 1);
    PutLe16(d, 14, 32);
    // Pixels in blue, green, red and alpha order; green and red take the pixel index, so every
    // pixel differs and a misplaced or truncated copy would not compare equal.
    for (size_t i = 0; i < size_t(n) * n; ++i) d.insert(d.end(), {shade, uint8_t(i), uint8_t(i >> 8), 0xFF});
    // The mask holds one bit per pixel, and each row is padded to 4 bytes. For n = 32 that is 4
    // bytes per row, giving 40 + 4096 + 128 = 4264 bytes in all. For n = 16 it is also 4 bytes per
    // row, giving 40 + 1024 + 64 = 1128 bytes.
    d.resize(d.size() + size_t(n) * ((n + 31) / 32 * 4), 0);
    return {n, n, 32, d};
}

// A PNG icon image of side 256 (stored as 0): its signature, IHDR and a few bytes.
IconImageFixture PngImage() {
    std::vector<uint8_t> d = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                              0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0, 0x5C, 0x72, 0xA8, 0x66};
    // Width and height are 0 in the directory, which is how an icon file marks a side of 256.
    return {0, 0, 32, d};
}

// Writes a 6-byte header (reserved, type 1 for an icon, image count), then one 16-byte entry per
// image, then the images in order. Each offset is the file's size when that image is appended. For
// the 32 and 16 BMPs the directory ends at 38, so the first image lies at 38 with 4264 bytes and
// the second at 4302 with 1128 bytes.
std::vector<uint8_t> IconFile(const std::vector<IconImageFixture>& images) {
    std::vector<uint8_t> f(6 + 16 * images.size(), 0);
    PutLe16(f, 2, 1);
    PutLe16(f, 4, uint16_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        size_t e = 6 + 16 * i;
        f[e] = images[i].width;
        f[e + 1] = images[i].height;
        PutLe16(f, e + 4, 1);
        PutLe16(f, e + 6, images[i].bitCount);
        PutLe32(f, e + 8, uint32_t(images[i].data.size()));
        PutLe32(f, e + 12, uint32_t(f.size()));
        f.insert(f.end(), images[i].data.begin(), images[i].data.end());
    }
    return f;
}

std::string Build(const std::string& folder, const char* stub, const std::vector<std::string>& options) {
    std::string package = folder + "/package.exe";
    std::vector<std::string> args{"build", "-q", "--stub", stub, "-o", package};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(VELLOX_SAMPLE);
    RunResult built = Sfx(args);
    EXPECT_EQ(built.exitCode, 0) << built.err;
    return package;
}

// The group's entries name RT_ICON resources whose data are the file's images, in order.
void ExpectIcon(const std::vector<ResourceEntry>& resources, const std::vector<IconImageFixture>& images) {
    std::vector<uint8_t> group = ResourceData(resources, RT_GROUP_ICON);
    // The group resource repeats the file's header but uses 14-byte entries: its last field is a
    // 2-byte RT_ICON id where the file held a 4-byte offset, hence 6 + 14 per image.
    ASSERT_EQ(group.size(), 6 + 14 * images.size());
    EXPECT_EQ(Le16(group, 2), 1u);
    ASSERT_EQ(Le16(group, 4), images.size());
    size_t icons = 0;
    // Counts every RT_ICON in the package, so any icon image left over from the stub would push
    // the count past the number of new images.
    for (const ResourceEntry& e : resources) icons += e.type == RT_ICON;
    EXPECT_EQ(icons, images.size()) << "the stub's own icon images must go";
    for (size_t i = 0; i < images.size(); ++i) {
        size_t e = 6 + 14 * i;
        EXPECT_EQ(group[e], images[i].width) << i;
        EXPECT_EQ(group[e + 1], images[i].height) << i;
        EXPECT_EQ(Le16(group, e + 6), images[i].bitCount) << i;
        EXPECT_EQ(Le32(group, e + 8), images[i].data.size()) << i;
        // The id at entry offset 12 must name an RT_ICON resource whose bytes equal the file's
        // image at the same position.
        EXPECT_EQ(ResourceData(resources, RT_ICON, Le16(group, e + 12)), images[i].data) << i;
    }
}

std::string VersionText() { return VELLOX_VERSION; }

TEST(Identity, TheStubNamesTheProductAndItsVersion) {
    for (const char* stub : kStubs) {
        SCOPED_TRACE(stub);
        std::vector<ResourceEntry> resources = ReadResourceEntries(ReadBytes(stub));
        VersionView version = ReadVersionView(ResourceData(resources, RT_VERSION));
        EXPECT_EQ(version.texts["ProductName"], "Vellox Self-Extractor");
        EXPECT_EQ(version.texts["FileDescription"], "Vellox Self-Extractor");
        EXPECT_EQ(version.texts["ProductVersion"], VersionText());
        EXPECT_EQ(version.texts["FileVersion"], VersionText());
        int major = 0, minor = 0, patch = 0;
        // The fixed version fields pack major into the high 16 bits of the most significant word
        // and minor into its low 16 bits, and patch into the high 16 bits of the least significant
        // word. For example, 1.2.3 gives 0x00010002 and 0x00030000.
        ASSERT_EQ(sscanf(VELLOX_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
        EXPECT_EQ(version.fileVersionMs, uint32_t(major << 16 | minor));
        EXPECT_EQ(version.productVersionLs, uint32_t(patch << 16));
        std::vector<uint8_t> group = ResourceData(resources, RT_GROUP_ICON);
        ASSERT_GE(group.size(), 6u);
        // An icon group needs at least two images here, a large one and a small one.
        EXPECT_GE(Le16(group, 4), 2u) << "a large and a small image";
    }
}

TEST(Identity, ThePackagersIconAndTextsReplaceTheStubs) {
    std::vector<IconImageFixture> images = {BmpImage(32, 0x40), BmpImage(16, 0x80), PngImage()};
    for (const char* stub : kStubs) {
        SCOPED_TRACE(stub);
        std::string folder = TestFolder();
        WriteBytes(folder + "/app.ico", IconFile(images));
        // The key "productname" is given in lower case and must still set ProductName. The
        // non-ASCII text must come back intact, the 1000-character value must fit, and an empty
        // FileDescription must remove the text.
        std::string package = Build(folder, stub,
                                    {"--icon", folder + "/app.ico", "--version-info", "productname=Acme Tool",
                                     "--version-info", "CompanyName=Acme Grüße ✓", "--version-info", "FileVersion=2.3.40.5",
                                     "--version-info", "ProductVersion=7 beta", "--version-info", "FileDescription=",
                                     "--version-info", "Comments=" + std::string(1000, 'c')});
        std::vector<uint8_t> bytes = ReadBytes(package);
        std::vector<ResourceEntry> resources = ReadResourceEntries(bytes);
        ExpectIcon(resources, images);

        VersionView version = ReadVersionView(ResourceData(resources, RT_VERSION));
        EXPECT_EQ(version.texts["ProductName"], "Acme Tool");
        EXPECT_EQ(version.texts["CompanyName"], "Acme Grüße ✓");
        EXPECT_EQ(version.texts["FileVersion"], "2.3.40.5");
        EXPECT_EQ(version.texts["ProductVersion"], "7 beta");
        EXPECT_EQ(version.texts["Comments"], std::string(1000, 'c'));
        EXPECT_EQ(version.texts.count("FileDescription"), 0u) << "an empty value removes the text";
        EXPECT_EQ(version.fileVersionMs, 0x00020003u);
        EXPECT_EQ(version.fileVersionLs, 0x00280005u);
        VersionView stubVersion = ReadVersionView(ResourceData(ReadResourceEntries(ReadBytes(stub)), RT_VERSION));
        // "7 beta" cannot be read as numbers, so the fixed product version stays the stub's.
        EXPECT_EQ(version.productVersionMs, stubVersion.productVersionMs) << "\"7 beta\" is no number";

        // The grown resource section pushed the base relocations back; their directory follows them.
        DirectoryView relocations = ReadDataDirectory(bytes, 5);
        DirectoryView stubRelocations = ReadDataDirectory(ReadBytes(stub), 5);
        EXPECT_EQ(relocations.size, stubRelocations.size);
        EXPECT_GT(relocations.address, stubRelocations.address);

        // The builder's own check, unzip -t and objdump each read the rewritten image: the zip
        // must still open after the image grew, and objdump must parse the headers without
        // printing warnings.
        RunResult checked = Sfx({"check", package});
        EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        RunResult unzipTest = RunProgram({"unzip", "-t", package});
        EXPECT_EQ(unzipTest.exitCode, 0) << unzipTest.out << unzipTest.err;
        RunResult objdump = RunProgram({"x86_64-w64-mingw32-objdump", "-p", package});
        EXPECT_EQ(objdump.exitCode, 0) << objdump.err;
        EXPECT_EQ(objdump.err, "");
    }
}

struct IconRefusal {
    const char* name;
    // Changes a good icon file in place, turning it into the one fault the case is about.
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
};

// gtest prints parameters through PrintTo; this shows the case name instead of a dump of the
// struct.
void PrintTo(const IconRefusal& c, std::ostream* out) { *out << c.name; }

// Each damages a good two-image icon file (32 and 16, BMP) in one way.
const IconRefusal kIconRefusals[] = {
    {"NotAnIcon", [](std::vector<uint8_t>& f) { PutLe16(f, 2, 2); }, "not an icon file (no icon header)"},
    {"TooShortForItsHeader", [](std::vector<uint8_t>& f) { f.resize(5); }, "not an icon file (no icon header)"},
    {"NoImages", [](std::vector<uint8_t>& f) { PutLe16(f, 4, 0); }, "the icon file holds no images"},
    {"TooManyImages", [](std::vector<uint8_t>& f) { PutLe16(f, 4, 65); }, "the icon file holds 65 images; at most 64"},
    {"DirectoryCutShort", [](std::vector<uint8_t>& f) { f.resize(6 + 16 + 8); },
     "the icon file is cut short in its directory of 2 images"},
    {"ImageBeyondTheEnd", [](std::vector<uint8_t>& f) { PutLe32(f, 6 + 16 + 8, Le32(f, 6 + 16 + 8) + 1); },
     "image 2 of 2 (1129 bytes at offset"},
    {"ImageOffsetHuge", [](std::vector<uint8_t>& f) { PutLe32(f, 6 + 12, 0xFFFFFFF0u); }, "image 1 of 2 (4264 bytes at offset 4294967280)"},
    {"ImageInsideTheDirectory", [](std::vector<uint8_t>& f) { PutLe32(f, 6 + 12, 6); }, "does not lie within the file"},
    {"EmptyImage", [](std::vector<uint8_t>& f) { PutLe32(f, 6 + 8, 0); }, "image 1 of 2 is empty"},
    {"SizeDiffersFromTheDirectory", [](std::vector<uint8_t>& f) { f[6] = 48; f[7] = 48; },
     "image 1 of 2: its BMP header's size differs from the directory's"},
    {"ImageShorterThanItsHeaderSays", [](std::vector<uint8_t>& f) { PutLe32(f, 6 + 16 + 8, 1000); },
     "image 2 of 2: its BMP image is 1000 bytes, not the 1128 its header needs"},
    {"NeitherBmpNorPng", [](std::vector<uint8_t>& f) { PutLe32(f, Le32(f, 6 + 12), 12); },
     "image 1 of 2: it is neither a BMP nor a PNG image"},
    {"OddBitCount", [](std::vector<uint8_t>& f) { PutLe16(f, Le32(f, 6 + 12) + 14, 3); },
     "image 1 of 2: its BMP header has 3 bits per pixel"},
};

// The damage offsets are counted in the two-image file: 6 + 12 is image 1's offset, 6 + 8 is its
// size, and 6 + 16 + 8 is image 2's size. 0xFFFFFFF0 is 4294967280, so that offset plus 4264
// passes 2^32 and must still be found outside the file. Offset 6 puts image 1 over the directory.
// Writing 12 over the first BMP header's size field leaves it neither BMP nor PNG.
class IconRefusalTest : public testing::TestWithParam<IconRefusal> {};

TEST_P(IconRefusalTest, NamesTheFileAndTheCauseAndLeavesNothing) {
    const IconRefusal& c = GetParam();
    std::string folder = TestFolder();
    std::vector<uint8_t> icon = IconFile({BmpImage(32, 1), BmpImage(16, 2)});
    c.damage(icon);
    std::string iconPath = folder + "/bad.ico";
    WriteBytes(iconPath, icon);
    RunResult built = Sfx({"build", "--stub", VELLOX_STUB32, "-o", folder + "/package.exe", "--icon", iconPath, VELLOX_SAMPLE});
    EXPECT_EQ(built.exitCode, 1);
    EXPECT_NE(built.err.find(iconPath + ": "), std::string::npos) << built.err;
    EXPECT_NE(built.err.find(c.reason), std::string::npos) << built.err;
    // A refused icon leaves nothing behind in the folder: no package and no partly written file.
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"bad.ico"});
}

// The fourth argument names each instantiated test by its case's name.
INSTANTIATE_TEST_SUITE_P(Icons, IconRefusalTest, testing::ValuesIn(kIconRefusals),
                         [](const testing::TestParamInfo<IconRefusal>& info) { return std::string(info.param.name); });

// Mistakes in how options are given exit with 2, apart from the 1 used when an input is refused.
TEST(Identity, CommandLineMistakes) {
    struct Case {
        std::vector<std::string> options;
        const char* reason;
    } cases[] = {
        {{"--version-info", "Productname"}, "--version-info takes KEY=VALUE"},
        {{"--version-info", "Product=Acme"}, "not 'Product=Acme'"},
        {{"--icon", ""}, "--icon is empty"},
        {{"--span", "1m", "--span-dir", "set", "--sign-with", "c.pem", "k.pem"}, "signing signs one package file"},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so a package made by one case could not hide another's
        // failure.
        std::vector<std::string> args{"build", "-o", TestFolder() + "/p.exe"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(VELLOX_SAMPLE);
        RunResult run = Sfx(args);
        EXPECT_EQ(run.exitCode, 2) << c.reason;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
}

}  // namespace
