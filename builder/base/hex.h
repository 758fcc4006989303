// Offsets and values in reports and messages.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <string>

inline std::string Hex(uint64_t v) {
    char text[24];
    snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}
