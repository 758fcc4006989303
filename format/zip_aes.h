// AES-encrypted entries (AE-1 and AE-2), as the stub reads them and the
// builder and its check write and judge them. Such an entry has compression
// method ZIP_METHOD_AES, bit 0 of its flags set, and an extra record
// ZIP_EXTRA_AES whose data is, in this order:
//   vendor version  2 bytes  1 (AE-1: the CRC-32 is stored) or 2 (AE-2: 0 is
//                            stored; the authentication code alone vouches)
//   vendor id       2 bytes  "AE"
//   strength        1 byte   1, 2, 3: AES-128, AES-192, AES-256
//   method          2 bytes  the real compression method: stored or deflated
// Its data is: salt (ZipAesSaltSize), password verifier (2 bytes), the
// compressed bytes encrypted, authentication code (10 bytes); the compressed
// size counts all of it. The keys come from PBKDF2-HMAC-SHA1 over the
// password and the salt, ZIP_AES_ITERATIONS rounds, ZipAesDerivedSize bytes:
// the AES key, the authentication key, the verifier. The cipher is AES in
// counter mode: block i (from 1) of the data is XORed with AES(key, i as a
// 16-byte little-endian number). The code is HMAC-SHA1 with the
// authentication key over the encrypted bytes, its first 10 bytes.
//
// The rule, one for the stub, the builder and check: an entry with method
// ZIP_METHOD_AES is taken only when its local extra field holds the record
// and JudgeZipAes finds nothing wrong with it; check also wants the local
// and the central record equal. Anything else is refused naming the entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "format/little_endian.h"
#include "format/zip_records.h"

enum : uint16_t {
    ZIP_EXTRA_AES = 0x9901,
    ZIP_AES_VENDOR_ID = 0x4541,  // "AE" as a little-endian number
    ZIP_AES_AE1 = 1,
    ZIP_AES_AE2 = 2,
    ZIP_VERSION_AES = 51,        // version needed to extract
};

enum {
    ZIP_AES_FIELD_SIZE = 7,        // the record's data
    ZIP_AES_VERIFIER_SIZE = 2,
    ZIP_AES_CODE_SIZE = 10,        // the authentication code stored behind the data
    ZIP_AES_ITERATIONS = 1000,
    ZIP_AES_BLOCK_SIZE = 16,
    ZIP_AES_HMAC_SIZE = 20,        // HMAC-SHA1's full output
    ZIP_AES_MAX_SALT = 16,
    ZIP_AES_MAX_KEY = 32,
    ZIP_AES_MAX_DERIVED = 2 * ZIP_AES_MAX_KEY + ZIP_AES_VERIFIER_SIZE,
    // Files shorter than this are written AE-2: their CRC-32 would say too
    // much about so few bytes.
    ZIP_AES_AE2_BELOW = 20,
};

// Strength 1, 2, 3 (AES-128, 192, 256).
constexpr int ZipAesKeySize(int strength) { return 8 + 8 * strength; }
constexpr int ZipAesSaltSize(int strength) { return 4 + 4 * strength; }
constexpr int ZipAesDerivedSize(int strength) { return 2 * ZipAesKeySize(strength) + ZIP_AES_VERIFIER_SIZE; }
// The bytes of an entry's data that are not the compressed bytes.
constexpr uint32_t ZipAesOverhead(int strength) {
    return uint32_t(ZipAesSaltSize(strength) + ZIP_AES_VERIFIER_SIZE + ZIP_AES_CODE_SIZE);
}

struct ZipAesField {
    uint16_t vendorVersion = 0;  // ZIP_AES_AE1 or ZIP_AES_AE2
    uint16_t vendorId = 0;
    uint8_t strength = 0;
    uint16_t method = 0;         // ZIP_METHOD_STORED or ZIP_METHOD_DEFLATED
};

enum ZipAesProblem {
    ZIP_AES_FINE,
    ZIP_AES_NO_FIELD,      // method 99 without the record
    ZIP_AES_FIELD_SIZE_WRONG,
    ZIP_AES_BAD_VERSION,
    ZIP_AES_BAD_VENDOR,
    ZIP_AES_BAD_STRENGTH,
    ZIP_AES_BAD_METHOD,    // the inner method is neither stored nor deflated
    ZIP_AES_TOO_SHORT,     // data shorter than salt, verifier and code
    ZIP_AES_FIELDS_DIFFER, // the local and the central record (check only)
};

// The record's ZIP_AES_FIELD_SIZE bytes of data.
inline ZipAesField ParseZipAesField(const uint8_t* data) {
    ZipAesField field;
    field.vendorVersion = GetLe16(data);
    field.vendorId = GetLe16(data + 2);
    field.strength = data[4];
    field.method = GetLe16(data + 5);
    return field;
}

// What is wrong with an entry of method ZIP_METHOD_AES whose record's data
// is `size` bytes at `data` (null: no record), with `compressedSize` bytes
// of data.
inline int JudgeZipAes(const uint8_t* data, uint32_t size, uint32_t compressedSize, ZipAesField* out) {
    if (data == nullptr) return ZIP_AES_NO_FIELD;
    if (size != ZIP_AES_FIELD_SIZE) return ZIP_AES_FIELD_SIZE_WRONG;
    ZipAesField field = ParseZipAesField(data);
    if (field.vendorVersion != ZIP_AES_AE1 && field.vendorVersion != ZIP_AES_AE2) return ZIP_AES_BAD_VERSION;
    if (field.vendorId != ZIP_AES_VENDOR_ID) return ZIP_AES_BAD_VENDOR;
    if (field.strength < 1 || field.strength > 3) return ZIP_AES_BAD_STRENGTH;
    if (field.method != ZIP_METHOD_STORED && field.method != ZIP_METHOD_DEFLATED) return ZIP_AES_BAD_METHOD;
    if (compressedSize < ZipAesOverhead(field.strength)) return ZIP_AES_TOO_SHORT;
    *out = field;
    return ZIP_AES_FINE;
}

// Why the entry is refused, as every message says it (ZIP_AES_BAD_METHOD:
// see ZipMethodName for the method's name).
inline const char* ZipAesProblemText(int problem) {
    switch (problem) {
    case ZIP_AES_NO_FIELD: return "AES method (99) without its AES extra field";
    case ZIP_AES_FIELD_SIZE_WRONG: return "its AES extra field is not 7 bytes long";
    case ZIP_AES_BAD_VERSION: return "its AES extra field has a vendor version other than 1 or 2";
    case ZIP_AES_BAD_VENDOR: return "its AES extra field has a vendor id other than AE";
    case ZIP_AES_BAD_STRENGTH: return "its AES extra field has a strength other than 1, 2 or 3";
    case ZIP_AES_BAD_METHOD: return "its AES extra field names a compression method other than stored or deflated";
    case ZIP_AES_TOO_SHORT: return "its AES data is shorter than salt, password verifier and authentication code";
    case ZIP_AES_FIELDS_DIFFER: return "its AES extra field differs between the local header and the central directory";
    default: return "";
    }
}

// The names of the compression methods that other tools write, for messages.
inline const char* ZipMethodName(uint16_t method) {
    switch (method) {
    case 9: return "Deflate64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 98: return "PPMd";
    case ZIP_METHOD_AES: return "AES";
    default: return "unknown";
    }
}
