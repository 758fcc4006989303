/*
 * Implements the traditional ZIP stream cipher on zlib's CRC-32 table and builds its encryption
 * header. A cipher object holds three keys that the constructor advances with each password byte.
 * Encrypt and Decrypt then advance the keys with each plain byte, so they stay in step only over
 * the same bytes in the same order.
 */
#include "builder/zip/zip_crypto.h"

#include <zlib.h>

#include <random>

namespace {

uint32_t CrcStep(uint32_t key, uint8_t byte) { return uint32_t(get_crc_table()[(key ^ byte) & 0xFF]) ^ (key >> 8); }

}  // namespace

TraditionalCipher::TraditionalCipher(const std::string& password) : keys_{ZIP_CIPHER_KEY0, ZIP_CIPHER_KEY1, ZIP_CIPHER_KEY2} {
    for (char c : password) UpdateKeys(uint8_t(c));
}

void TraditionalCipher::UpdateKeys(uint8_t plain) {
    keys_[0] = CrcStep(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * ZIP_CIPHER_MULTIPLIER + 1;
    keys_[2] = CrcStep(keys_[2], uint8_t(keys_[1] >> 24));
}

uint8_t TraditionalCipher::KeystreamByte() const {
    uint32_t t = (keys_[2] | 2) & 0xFFFF;
    return uint8_t(((t * (t ^ 1)) & 0xFFFF) >> 8);
}

void TraditionalCipher::Encrypt(uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        uint8_t plain = data[i];
        data[i] = plain ^ KeystreamByte();
        UpdateKeys(plain);
    }
}

void TraditionalCipher::Decrypt(uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        data[i] ^= KeystreamByte();
        // After the XOR, data[i] holds the plain byte, which is what the keys must advance with,
        // as in Encrypt.
        UpdateKeys(data[i]);
    }
}

void MakeEncryptionHeader(uint8_t checkByte, const std::string& password, const std::string* identity,
                          uint8_t header[ZIP_ENCRYPTION_HEADER_SIZE]) {
    if (identity) {
        TraditionalCipher keyed(password);
        std::string fed = *identity;
        keyed.Encrypt(reinterpret_cast<uint8_t*>(&fed[0]), fed.size());
        // The identity's bytes serve only to advance the keys. Encrypting zeros then yields bare
        // keystream bytes, so the header depends only on the password and the identity.
        for (int i = 0; i < ZIP_ENCRYPTION_HEADER_SIZE - 1; ++i) header[i] = 0;
        keyed.Encrypt(header, ZIP_ENCRYPTION_HEADER_SIZE - 1);
    } else {
        std::random_device random;
        for (int i = 0; i < ZIP_ENCRYPTION_HEADER_SIZE - 1; ++i) header[i] = uint8_t(random());
    }
    header[ZIP_ENCRYPTION_HEADER_SIZE - 1] = checkByte;
}
