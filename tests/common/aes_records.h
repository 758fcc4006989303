// AES entries (format/zip_aes.h) for the engine's tests, made with the
// cryptography the engine links (bcrypt.dll in the Windows trees, the host's
// library in the native one); archives of other tools check the engine
// against an independent maker. Each part can be made to lie.
#pragma once

#include <stdint.h>

#include <string>

#include "extract/aes_crypto.h"
#include "format/zip_aes.h"
#include "tests/common/zip_records.h"

namespace engine_test {

// The 0x9901 record: header and data.
inline std::string AesExtra(uint16_t vendorVersion, uint8_t strength, uint16_t method, uint16_t size = ZIP_AES_FIELD_SIZE) {
    std::string out;
    zip_detail::Put16(out, ZIP_EXTRA_AES);
    zip_detail::Put16(out, size);
    zip_detail::Put16(out, vendorVersion);
    zip_detail::Put16(out, ZIP_AES_VENDOR_ID);
    out += static_cast<char>(strength);
    zip_detail::Put16(out, method);
    return out;
}

// Salt, verifier, `compressed` encrypted, authentication code.
inline std::string AesData(const std::string& compressed, const std::string& password, int strength) {
    std::string salt(static_cast<size_t>(ZipAesSaltSize(strength)), '\0');
    for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<char>(0x5A + 7 * i);
    unsigned char derived[ZIP_AES_MAX_DERIVED];
    const int keySize = ZipAesKeySize(strength);
    std::string out;
    if (!LoadAesCrypto() ||
        !DeriveAesKeys(password.c_str(), reinterpret_cast<const unsigned char*>(salt.data()),
                       static_cast<int>(salt.size()), derived, ZipAesDerivedSize(strength)) ||
        !StartAesCipher(derived, keySize, derived + keySize, keySize)) {
        return out;
    }
    std::string data = compressed;
    uint64_t counter = 0;
    for (size_t at = 0; at < data.size(); at += ZIP_AES_BLOCK_SIZE) {
        unsigned char block[ZIP_AES_BLOCK_SIZE] = {};
        ++counter;
        for (int i = 0; i < 8; ++i) block[i] = static_cast<unsigned char>(counter >> (8 * i));
        EncryptAesBlocks(block, sizeof block);
        for (size_t i = 0; i < ZIP_AES_BLOCK_SIZE && at + i < data.size(); ++i) data[at + i] ^= static_cast<char>(block[i]);
    }
    AuthenticateAes(reinterpret_cast<const unsigned char*>(data.data()), static_cast<uint32_t>(data.size()));
    unsigned char code[ZIP_AES_HMAC_SIZE];
    FinishAesAuthentication(code);
    EndAesCipher();
    out = salt;
    out += static_cast<char>(derived[2 * keySize]);
    out += static_cast<char>(derived[2 * keySize + 1]);
    return out + data + std::string(reinterpret_cast<const char*>(code), ZIP_AES_CODE_SIZE);
}

// An AES entry of `content`, stored or deflated inside, AE-1 or AE-2.
inline ZipEntry AesEntry(const std::string& name, const std::string& content, uint16_t method,
                         const std::string& password, int strength = 3, uint16_t vendorVersion = ZIP_AES_AE1) {
    ZipEntry entry = Entry(name, content, ZIP_METHOD_AES, ZIP_FLAG_ENCRYPTED);
    entry.extra = AesExtra(vendorVersion, static_cast<uint8_t>(strength), method);
    entry.data = AesData(method == ZIP_METHOD_DEFLATED ? Deflate(content) : content, password, strength);
    if (vendorVersion == ZIP_AES_AE2) entry.crc = 0;
    return entry;
}

}  // namespace engine_test
