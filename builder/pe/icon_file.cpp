// An icon file: a 6-byte header (0, type 1, image count), then a 16-byte
// directory entry per image (width, height, colour count, 0, planes, bits
// per pixel, the image's size and its file offset), then the images. Each
// image is a BMP without file header (a 40-byte BITMAPINFOHEADER whose
// height counts the colour and the mask rows, so twice the icon's) or a
// PNG file. A group resource repeats the entries with a 16-bit resource
// number in place of the offset.
#include "builder/pe/icon_file.h"

#include <string.h>

#include "builder/base/errors.h"
#include "builder/base/file_io.h"
#include "builder/base/little_endian.h"

namespace {

enum { HEADER_SIZE = 6, ENTRY_SIZE = 16, ICON_TYPE = 1 };
enum { BMP_HEADER_SIZE = 40, PNG_HEADER_SIZE = 24 };
enum : uint64_t { ICON_FILE_MAX = 4 << 20 };
enum : uint16_t { MAX_IMAGES = 64 };
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t Side(uint8_t stored) { return stored == 0 ? 256 : stored; }

uint32_t GetBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Empty when the image's own header agrees with its directory entry; else why not.
std::string CheckImage(const IconImage& image) {
    const std::vector<uint8_t>& d = image.data;
    uint32_t width = Side(image.width), height = Side(image.height);
    if (d.size() >= sizeof kPngSignature && memcmp(d.data(), kPngSignature, sizeof kPngSignature) == 0) {
        if (d.size() < PNG_HEADER_SIZE || memcmp(&d[12], "IHDR", 4) != 0) return "its PNG image has no IHDR header";
        if (GetBe32(&d[16]) != width || GetBe32(&d[20]) != height) return "its PNG image's size differs from the directory's";
        return "";
    }
    if (d.size() < BMP_HEADER_SIZE || GetLe32(d.data()) != BMP_HEADER_SIZE) return "it is neither a BMP nor a PNG image";
    int32_t bmpWidth = int32_t(GetLe32(&d[4])), bmpHeight = int32_t(GetLe32(&d[8]));
    if (bmpWidth != int32_t(width) || bmpHeight != int32_t(height * 2)) {
        return "its BMP header's size differs from the directory's";
    }
    uint16_t bits = GetLe16(&d[14]);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return "its BMP header has " + std::to_string(bits) + " bits per pixel";
    }
    // Colour rows and mask rows, each padded to 4 bytes; a palette below 16 bits.
    uint64_t colourRow = (uint64_t(width) * bits + 31) / 32 * 4, maskRow = (uint64_t(width) + 31) / 32 * 4;
    uint64_t paletteEntries = GetLe32(&d[32]);
    if (bits <= 8 && (paletteEntries == 0 || paletteEntries > (1u << bits))) paletteEntries = 1u << bits;
    if (bits > 8) paletteEntries = 0;
    uint64_t needed = BMP_HEADER_SIZE + paletteEntries * 4 + (colourRow + maskRow) * height;
    if (d.size() < needed) {
        return "its BMP image is " + std::to_string(d.size()) + " bytes, not the " + std::to_string(needed) + " its header needs";
    }
    return "";
}

}  // namespace

std::vector<IconImage> ReadIconFile(const std::string& path) {
    InputFile file(path);
    if (file.Size() > ICON_FILE_MAX) throw Refusal(path + ": an icon file of more than 4 MiB is not an icon");
    std::vector<uint8_t> bytes = file.ReadUpTo(0, size_t(file.Size()));
    if (bytes.size() < HEADER_SIZE || GetLe16(&bytes[0]) != 0 || GetLe16(&bytes[2]) != ICON_TYPE) {
        throw Refusal(path + ": not an icon file (no icon header)");
    }
    uint16_t count = GetLe16(&bytes[4]);
    if (count == 0) throw Refusal(path + ": the icon file holds no images");
    if (count > MAX_IMAGES) throw Refusal(path + ": the icon file holds " + std::to_string(count) + " images; at most 64 are taken");
    if (bytes.size() < HEADER_SIZE + size_t(count) * ENTRY_SIZE) {
        throw Refusal(path + ": the icon file is cut short in its directory of " + std::to_string(count) + " images");
    }
    std::vector<IconImage> images;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* entry = &bytes[HEADER_SIZE + size_t(i) * ENTRY_SIZE];
        IconImage image;
        image.width = entry[0];
        image.height = entry[1];
        image.colorCount = entry[2];
        image.planes = GetLe16(entry + 4);
        image.bitCount = GetLe16(entry + 6);
        uint32_t size = GetLe32(entry + 8), offset = GetLe32(entry + 12);
        std::string which = path + ": image " + std::to_string(i + 1) + " of " + std::to_string(count);
        if (size == 0) throw Refusal(which + " is empty");
        if (offset < HEADER_SIZE + size_t(count) * ENTRY_SIZE || offset > bytes.size() || size > bytes.size() - offset) {
            throw Refusal(which + " (" + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                          ") does not lie within the file's " + std::to_string(bytes.size()) + " bytes after the directory");
        }
        image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
        std::string wrong = CheckImage(image);
        if (!wrong.empty()) throw Refusal(which + ": " + wrong);
        images.push_back(image);
    }
    return images;
}

std::vector<uint8_t> MakeIconGroup(const std::vector<IconImage>& images, uint16_t firstId) {
    std::vector<uint8_t> group;
    AppendLe16(group, 0);
    AppendLe16(group, ICON_TYPE);
    AppendLe16(group, uint16_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const IconImage& image = images[i];
        group.push_back(image.width);
        group.push_back(image.height);
        group.push_back(image.colorCount);
        group.push_back(0);
        AppendLe16(group, image.planes);
        AppendLe16(group, image.bitCount);
        AppendLe32(group, uint32_t(image.data.size()));
        AppendLe16(group, uint16_t(firstId + i));
    }
    return group;
}
