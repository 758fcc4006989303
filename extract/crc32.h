// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, register preset
// to all ones, result complemented. One table and one register for the process.
//
// Protocol of one computation: Crc32Register = 0xFFFFFFFF; UpdateCrc32 over
// the data in any number of consecutive pieces; the result is ~Crc32Register.
#pragma once

#include <stdint.h>

// Fills Crc32Table; called once at start-up before the first checksum.
void BuildCrc32Table();

// Runs Crc32Register over `length` bytes (0 or less leaves it unchanged).
void UpdateCrc32(const unsigned char* bytes, int32_t length);
