// The system's cryptography behind AES entries (format/zip_aes.h): PBKDF2
// with HMAC-SHA1, AES in ECB mode (the counter blocks are made by the
// caller), HMAC-SHA1. The stub takes it from bcrypt.dll, loaded when the
// first AES entry is met; the native engine build from the host's library.
// One cipher and one authentication at a time.
#pragma once

#include <stdint.h>

// Loads what AES entries need; false when the system lacks it.
bool LoadAesCrypto();

// PBKDF2-HMAC-SHA1 of the password over the salt, ZIP_AES_ITERATIONS rounds,
// `size` bytes into `derived`. False on failure.
bool DeriveAesKeys(const char* password, const unsigned char* salt, int saltSize, unsigned char* derived, int size);

// Starts the cipher with the AES key and the authentication with its key.
bool StartAesCipher(const unsigned char* key, int keySize, const unsigned char* authKey, int authKeySize);

// Encrypts `count` bytes (whole blocks) in place, each block alone.
bool EncryptAesBlocks(unsigned char* blocks, uint32_t count);

// Adds bytes to the authentication code.
bool AuthenticateAes(const unsigned char* bytes, uint32_t count);

// The full HMAC-SHA1 of what was added (ZIP_AES_HMAC_SIZE bytes).
bool FinishAesAuthentication(unsigned char* code);

// Ends the cipher and the authentication, if started; the system's objects
// go, and with them the keys.
void EndAesCipher();
