// CRC-32 of the ZIP format: reflected polynomial 0xEDB88320, register preset
// to all ones, result complemented. One register for the process; the table
// of byte remainders (Crc32Table, which the decryption reads too) and seven
// more that let the update take eight bytes a step.
//
// Protocol of one computation: Crc32Register = 0xFFFFFFFF; UpdateCrc32 over
// the data in any number of consecutive pieces; the result is ~Crc32Register.
#pragma once

#include <stdint.h>

// Fills the tables; called once at start-up before the first checksum.
void BuildCrc32Table();

// Runs Crc32Register over `length` bytes (0 or less leaves it unchanged).
void UpdateCrc32(const unsigned char* bytes, int32_t length);
