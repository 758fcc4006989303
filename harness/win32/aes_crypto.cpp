// The cryptography behind AES entries for the native engine build, from the
// host's OpenSSL, in place of the stub's bcrypt.dll (extract/aes_cng.cpp).
#include "extract/aes_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <string.h>

#include "format/zip_aes.h"

// Shared by every call: StartAesCipher creates both contexts and EndAesCipher frees them.
static EVP_CIPHER_CTX* cipher;
static EVP_MAC_CTX* authentication;

// OpenSSL is linked in, so there is nothing to load.
bool LoadAesCrypto() { return true; }

bool DeriveAesKeys(const char* password, const unsigned char* salt, int saltSize, unsigned char* derived, int size) {
    // The password must be NUL-terminated, because its length comes from strlen; `size` derived
    // bytes are written.
    return PKCS5_PBKDF2_HMAC_SHA1(password, int(strlen(password)), salt, saltSize, ZIP_AES_ITERATIONS, size,
                                  derived) == 1;
}

bool StartAesCipher(const unsigned char* key, int keySize, const unsigned char* authKey, int authKeySize) {
    // Any contexts from an earlier entry are freed first, so a new entry may start without an
    // explicit end.
    EndAesCipher();
    // A 16-byte key selects AES-128, a 24-byte key AES-192, and any other size AES-256.
    const EVP_CIPHER* kind = keySize == 16 ? EVP_aes_128_ecb() : keySize == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    cipher = EVP_CIPHER_CTX_new();
    if (cipher == nullptr || EVP_EncryptInit_ex(cipher, kind, nullptr, key, nullptr) != 1) return false;
    // With padding off, each update returns exactly the bytes given, which the length check in
    // EncryptAesBlocks depends on.
    EVP_CIPHER_CTX_set_padding(cipher, 0);
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (mac == nullptr) return false;
    authentication = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    return authentication != nullptr && EVP_MAC_init(authentication, authKey, size_t(authKeySize), params) == 1;
}

bool EncryptAesBlocks(unsigned char* blocks, uint32_t count) {
    int done = 0;
    // The blocks are encrypted in place.
    return EVP_EncryptUpdate(cipher, blocks, &done, blocks, int(count)) == 1 && uint32_t(done) == count;
}

bool AuthenticateAes(const unsigned char* bytes, uint32_t count) {
    return EVP_MAC_update(authentication, bytes, count) == 1;
}

bool FinishAesAuthentication(unsigned char* code) {
    size_t size = 0;
    return EVP_MAC_final(authentication, code, &size, ZIP_AES_HMAC_SIZE) == 1 && size == ZIP_AES_HMAC_SIZE;
}

void EndAesCipher() {
    // Both free functions accept null, so this can run before any start or twice.
    EVP_CIPHER_CTX_free(cipher);
    cipher = nullptr;
    EVP_MAC_CTX_free(authentication);
    authentication = nullptr;
}
