// Little-endian numbers written into byte buffers; the readers are the
// format's (format/little_endian.h).
#pragma once

#include <stdint.h>
#include <vector>

#include "format/little_endian.h"

// Stores the low byte first: 0x1234 is stored as 0x34 then 0x12. p must have room for two bytes.
inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, uint16_t(v));
    PutLe16(p + 2, uint16_t(v >> 16));
}

inline void AppendLe16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Appends four bytes, low half first: 0x12345678 adds 78 56 34 12.
inline void AppendLe32(std::vector<uint8_t>& out, uint32_t v) {
    AppendLe16(out, uint16_t(v));
    AppendLe16(out, uint16_t(v >> 16));
}
