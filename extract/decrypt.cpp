/*
 * Traditional ZIP decryption: three keys start from fixed values, run over the password, then
 * advance with each decrypted byte, so the data must be decrypted in order. CheckEncryptionHeader
 * decrypts the 12-byte header and compares its last byte with a check byte.
 */
#include "extract/decrypt.h"

#include <windows.h>

#include "extract/read_error.h"
#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/abort.h"

enum { READ_ERROR_ENCRYPTION_HEADER = 14 };

void InitKeys(const char* password) {
    keys[0] = ZIP_CIPHER_KEY0;
    keys[1] = ZIP_CIPHER_KEY1;
    keys[2] = ZIP_CIPHER_KEY2;
    for (const char* c = password; *c != '\0'; ++c) {
        UpdateKeys(static_cast<unsigned char>(*c));
    }
}

void UpdateKeys(unsigned char plain) {
    // Keys 0 and 2 advance through Crc32Table, so BuildCrc32Table must have run first.
    keys[0] = Crc32Table[(keys[0] ^ plain) & 0xFF] ^ (keys[0] >> 8);
    keys[1] = (keys[1] + (keys[0] & 0xFF)) * ZIP_CIPHER_MULTIPLIER + 1;
    keys[2] = Crc32Table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
}

unsigned char KeystreamByte() {
    uint32_t t = (keys[2] | 2) & 0xFFFF;
    return static_cast<unsigned char>(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

void DecryptBlock(unsigned char* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // The keys advance on the plain byte, so each byte's decryption depends on every byte
        // before it.
        unsigned char plain = bytes[i] ^ KeystreamByte();
        bytes[i] = plain;
        UpdateKeys(plain);
    }
}

bool CheckEncryptionHeader() {
    if (enteredPassword == nullptr) {
        return false;
    }
    if (extractState.header.compressedLeft < ZIP_ENCRYPTION_HEADER_SIZE) {
        // Too short to hold its own encryption header: a damaged entry.
        RaiseFatalError(GetString(STRING_INVALID_HEADER));
    }
    unsigned char header[ZIP_ENCRYPTION_HEADER_SIZE];
    int32_t got = static_cast<int32_t>(
        _lread(extractState.archiveFile, reinterpret_cast<LPSTR>(header), sizeof header));
    if (got != ZIP_ENCRYPTION_HEADER_SIZE) {
        RaiseReadError(READ_ERROR_ENCRYPTION_HEADER);
    }
    // This subtraction comes before the check, so compressedLeft counts only the encrypted data,
    // even when the password turns out wrong.
    extractState.header.compressedLeft -= ZIP_ENCRYPTION_HEADER_SIZE;
    InitKeys(enteredPassword);
    DecryptBlock(header, ZIP_ENCRYPTION_HEADER_SIZE);
    // The check byte is the high byte of the header's time or of its CRC-32, as
    // extractState.checkByteFromTime selects.
    unsigned char check = extractState.checkByteFromTime
                              ? static_cast<unsigned char>(extractState.header.time >> 8)
                              : static_cast<unsigned char>(extractState.header.crc32 >> 24);
    return header[ZIP_ENCRYPTION_HEADER_SIZE - 1] == check;
}
