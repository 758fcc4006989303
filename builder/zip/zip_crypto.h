// Traditional ZIP encryption: a 12-byte encryption header in front of the
// data and a byte-wise stream cipher driven by three 32-bit keys that the
// password and then every plain byte advance.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>

#include "format/zip_cipher.h"

class TraditionalCipher {
public:
    explicit TraditionalCipher(const std::string& password);
    void Encrypt(uint8_t* data, size_t n);
    void Decrypt(uint8_t* data, size_t n);

private:
    void UpdateKeys(uint8_t plain);
    uint8_t KeystreamByte() const;
    uint32_t keys_[3];
};

// The encryption header: eleven bytes that keep two encryptions of one file
// apart, and the check byte, which the extractor compares with the high byte
// of the CRC-32 (or, for entries with a data descriptor, of the DOS time).
// Not yet encrypted. Without an identity the eleven bytes are random; with
// one (the entry's name, CRC-32 and size) they are the keystream of the
// cipher keyed with the password and then the identity: the same inputs give
// the same package, and nobody without the password can foresee the bytes.
void MakeEncryptionHeader(uint8_t checkByte, const std::string& password, const std::string* identity,
                          uint8_t header[ZIP_ENCRYPTION_HEADER_SIZE]);
