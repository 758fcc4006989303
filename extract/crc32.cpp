#include "extract/crc32.h"

#include "extract/state.h"

enum { CRC32_SLICES = 8 };

// Tables 1 to 7 of the eight-byte step: entry n of table k is the remainder
// of byte value n followed by k zero bytes. Table 0 is Crc32Table. Built at
// start-up, so they take no room in the file.
static uint32_t laterSlices[CRC32_SLICES - 1][256];

void BuildCrc32Table() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t remainder = 0;
        uint32_t byte = n;
        for (int round = 0; round < 8; ++round) {
            if ((remainder ^ byte) & 1) {
                remainder = (remainder >> 1) ^ 0xEDB88320u;
            } else {
                remainder >>= 1;
            }
            byte >>= 1;
        }
        Crc32Table[n] = remainder;
    }
    const uint32_t* before = Crc32Table;
    for (int k = 0; k < CRC32_SLICES - 1; ++k) {
        for (uint32_t n = 0; n < 256; ++n) {
            laterSlices[k][n] = (before[n] >> 8) ^ Crc32Table[before[n] & 0xFF];
        }
        before = laterSlices[k];
    }
}

static uint32_t LittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Eight bytes a step: eight lookups that do not wait for one another, where
// one lookup a byte would each wait for the one before.
void UpdateCrc32(const unsigned char* bytes, int32_t length) {
    uint32_t crc = Crc32Register;
    const uint32_t(*slice)[256] = laterSlices;
    for (; length >= CRC32_SLICES; length -= CRC32_SLICES, bytes += CRC32_SLICES) {
        uint32_t low = LittleEndian32(bytes) ^ crc;
        uint32_t high = LittleEndian32(bytes + 4);
        crc = slice[6][low & 0xFF] ^ slice[5][(low >> 8) & 0xFF] ^ slice[4][(low >> 16) & 0xFF] ^
              slice[3][low >> 24] ^ slice[2][high & 0xFF] ^ slice[1][(high >> 8) & 0xFF] ^
              slice[0][(high >> 16) & 0xFF] ^ Crc32Table[high >> 24];
    }
    for (int32_t i = 0; i < length; ++i) {
        crc = Crc32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    Crc32Register = crc;
}
