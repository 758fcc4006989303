#include "extract/crc32.h"

#include "extract/state.h"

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
}

void UpdateCrc32(const unsigned char* bytes, int32_t length) {
    uint32_t crc = Crc32Register;
    for (int32_t i = 0; i < length; ++i) {
        crc = Crc32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    Crc32Register = crc;
}
