// An icon file (.ico) as the builder takes it for a package's icon, and the
// two resources Windows keeps an icon as: one RT_ICON per image and an
// RT_GROUP_ICON directory that names them by number.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct IconImage {
    uint8_t width = 0, height = 0, colorCount = 0;  // 0 means 256 for the sizes
    uint16_t planes = 0, bitCount = 0;
    std::vector<uint8_t> data;  // a BMP image (header without file header) or a PNG file
};

// Reads and checks an icon file; throws Refusal naming the file and the cause.
std::vector<IconImage> ReadIconFile(const std::string& path);

// The RT_GROUP_ICON data for these images, stored as RT_ICON firstId, firstId + 1, ...
std::vector<uint8_t> MakeIconGroup(const std::vector<IconImage>& images, uint16_t firstId);
