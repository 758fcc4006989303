/*
 * AES entry encryption built on OpenSSL. PBKDF2 with HMAC-SHA1 turns the password and salt into
 * key material. AesEntryCipher uses the first part of that material as an AES key in ECB mode to
 * encrypt a running counter, XORs the resulting keystream into the data, and keys an HMAC-SHA1
 * over the encrypted bytes with the next part. Encrypt or Decrypt must be called on the data in
 * stream order, with Code taken once all of it has passed. Helpers make salts and extra records,
 * read an entry's strength, and describe the encryption used.
 */
#include "builder/zip/aes_cipher.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "builder/base/errors.h"
#include "builder/base/little_endian.h"
#include "builder/zip/extra_field.h"

namespace {

EVP_CIPHER_CTX* Cipher(void* p) { return static_cast<EVP_CIPHER_CTX*>(p); }
EVP_MAC_CTX* Mac(void* p) { return static_cast<EVP_MAC_CTX*>(p); }

void Derive(const std::string& password, const uint8_t* salt, size_t saltSize, uint8_t* out, int size) {
    // A failed derivation is a refusal, never a silent zero key.
    if (PKCS5_PBKDF2_HMAC_SHA1(password.data(), int(password.size()), salt, int(saltSize), ZIP_AES_ITERATIONS, size,
                               out) != 1) {
        throw Refusal("the AES key derivation failed");
    }
}

}  // namespace

AesEntryCipher::AesEntryCipher(const std::string& password, int strength, const uint8_t* salt)
    : keySize_(ZipAesKeySize(strength)), cipher_(EVP_CIPHER_CTX_new()), mac_(nullptr) {
    // The first keySize_ derived bytes key the cipher and the next keySize_ bytes key the HMAC.
    Derive(password, salt, size_t(ZipAesSaltSize(strength)), derived_, ZipAesDerivedSize(strength));
    // Strengths 1 and 2 give AES-128 and AES-192; any other value gives AES-256.
    const EVP_CIPHER* kind = strength == 1 ? EVP_aes_128_ecb() : strength == 2 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (hmac) mac_ = EVP_MAC_CTX_new(hmac);
    // The MAC context holds its own reference to the fetched HMAC, so the fetched handle can be
    // released here.
    EVP_MAC_free(hmac);
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    // On failure both contexts are freed here, because a constructor that throws never runs the
    // destructor.
    if (!cipher_ || !mac_ || EVP_EncryptInit_ex(Cipher(cipher_), kind, nullptr, derived_, nullptr) != 1 ||
        EVP_MAC_init(Mac(mac_), derived_ + keySize_, size_t(keySize_), params) != 1) {
        EVP_CIPHER_CTX_free(Cipher(cipher_));
        EVP_MAC_CTX_free(Mac(mac_));
        throw Refusal("the AES cipher could not be set up");
    }
    // ECB only ever encrypts single 16-byte counter blocks, so padding is off.
    EVP_CIPHER_CTX_set_padding(Cipher(cipher_), 0);
}

AesEntryCipher::~AesEntryCipher() {
    EVP_CIPHER_CTX_free(Cipher(cipher_));
    EVP_MAC_CTX_free(Mac(mac_));
    OPENSSL_cleanse(derived_, sizeof derived_);
    OPENSSL_cleanse(keystream_, sizeof keystream_);
}

void AesEntryCipher::Crypt(uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Each time the 16-byte keystream is used up, the counter is incremented before its block
        // is made. The counter goes little-endian into bytes 0 to 7 and the other 8 bytes stay
        // zero. The same XOR serves for both encrypting and decrypting.
        if (used_ == ZIP_AES_BLOCK_SIZE) {
            uint8_t block[ZIP_AES_BLOCK_SIZE] = {};
            ++counter_;
            for (int b = 0; b < 8; ++b) block[b] = uint8_t(counter_ >> (8 * b));
            int done = 0;
            if (EVP_EncryptUpdate(Cipher(cipher_), keystream_, &done, block, sizeof block) != 1) {
                throw Refusal("AES encryption failed");
            }
            used_ = 0;
        }
        data[i] ^= keystream_[used_++];
    }
}

void AesEntryCipher::Encrypt(uint8_t* data, size_t n) {
    Crypt(data, n);
    // The MAC covers the encrypted bytes, so it is updated after encrypting here and before
    // decrypting in Decrypt.
    EVP_MAC_update(Mac(mac_), data, n);
}

void AesEntryCipher::Decrypt(uint8_t* data, size_t n) {
    EVP_MAC_update(Mac(mac_), data, n);
    Crypt(data, n);
}

std::vector<uint8_t> AesEntryCipher::Code() {
    uint8_t full[EVP_MAX_MD_SIZE];
    size_t size = 0;
    // The full HMAC is truncated to ZIP_AES_CODE_SIZE bytes.
    if (EVP_MAC_final(Mac(mac_), full, &size, sizeof full) != 1 || size < ZIP_AES_CODE_SIZE) {
        throw Refusal("the AES authentication code could not be made");
    }
    return std::vector<uint8_t>(full, full + ZIP_AES_CODE_SIZE);
}

std::vector<uint8_t> MakeAesSalt(int strength, const std::string& password, const std::string* identity) {
    std::vector<uint8_t> salt(size_t(ZipAesSaltSize(strength)));
    // With an identity, the salt is derived from the password and the identity, so the same inputs
    // give the same salt. Without one, it comes from the system's random source.
    if (identity) {
        Derive(password, reinterpret_cast<const uint8_t*>(identity->data()), identity->size(), salt.data(),
               int(salt.size()));
    } else if (RAND_bytes(salt.data(), int(salt.size())) != 1) {
        throw Refusal("the system's random source gave no salt");
    }
    return salt;
}

std::vector<uint8_t> AesExtraRecord(uint16_t vendorVersion, int strength, uint16_t method) {
    // The record holds the field ID, the data size, the vendor version, the vendor ID, a strength
    // byte and the entry's own method.
    std::vector<uint8_t> record;
    AppendLe16(record, ZIP_EXTRA_AES);
    AppendLe16(record, ZIP_AES_FIELD_SIZE);
    AppendLe16(record, vendorVersion);
    AppendLe16(record, ZIP_AES_VENDOR_ID);
    record.push_back(uint8_t(strength));
    AppendLe16(record, method);
    return record;
}

std::string AesName(int strength) { return "AES-" + std::to_string(ZipAesKeySize(strength) * 8); }

int EntryAesStrength(const ZipEntry& entry) {
    std::vector<uint8_t> data;
    // Returns 0 when the method is not AES, when there is no AES record, or when JudgeZipAes
    // rejects the record.
    if (entry.method != ZIP_METHOD_AES || !FindExtraRecord(entry.localExtra, ZIP_EXTRA_AES, &data)) return 0;
    ZipAesField field;
    if (JudgeZipAes(data.data(), uint32_t(data.size()), uint32_t(entry.compressedSize), &field) != ZIP_AES_FINE) return 0;
    return field.strength;
}

namespace {

const char kAesNeeds[] = "needs Windows 7 or later";
const char kTraditionalName[] = "traditional ZIP encryption (weak)";

}  // namespace

std::string DescribeEncryption(const ZipArchive& archive) {
    // EntryAesStrength gives 0 for traditional entries, so its result indexes this array directly.
    int counts[4] = {};  // traditional, then AES by strength
    for (const ZipEntry& entry : archive.entries) {
        if (entry.IsEncrypted() && !entry.IsFolder()) ++counts[EntryAesStrength(entry)];
    }
    std::string text;
    auto add = [&](const std::string& name, int count) {
        if (count == 0) return;
        // Example: "AES-256 (2 entries), traditional ZIP encryption (weak) (1 entry); AES needs
        // Windows 7 or later".
        text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(count) + (count == 1 ? " entry)" : " entries)");
    };
    // The strongest AES is listed first, and traditional encryption last.
    for (int strength = 3; strength >= 1; --strength) add(AesName(strength), counts[strength]);
    add(kTraditionalName, counts[0]);
    if (counts[1] + counts[2] + counts[3] > 0) text += "; AES " + std::string(kAesNeeds);
    return text;
}

std::string DescribeEncryption(const EntryEncryption& encryption) {
    // An empty password means nothing is encrypted, so the description is empty.
    if (encryption.password.empty()) return "";
    if (encryption.aesStrength == 0) return kTraditionalName;
    return AesName(encryption.aesStrength) + " (AE-1; AE-2 for files under " + std::to_string(ZIP_AES_AE2_BELOW) +
           " bytes); " + kAesNeeds;
}
