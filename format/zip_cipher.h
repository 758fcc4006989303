// Traditional ZIP encryption ("ZipCrypto"), shared by the extractor's
// decryption, the builder's encryption and the tests' fixtures. Three 32-bit
// keys start at fixed values and take in the password one byte at a time;
// every plain byte then goes through the same update. The data of an
// encrypted entry begins with a 12-byte encryption header whose last byte,
// decrypted, is the check byte: the high byte of the CRC-32, or with a data
// descriptor (bit 3) the high byte of the MS-DOS time.
#pragma once

#include <stdint.h>

enum : uint32_t {
    ZIP_CIPHER_KEY0 = 0x12345678,        // the keys before the password
    ZIP_CIPHER_KEY1 = 0x23456789,
    ZIP_CIPHER_KEY2 = 0x34567890,
    ZIP_CIPHER_MULTIPLIER = 134775813,   // key 1's linear congruential step
};

enum { ZIP_ENCRYPTION_HEADER_SIZE = 12 };  // counted in the entry's compressed size
