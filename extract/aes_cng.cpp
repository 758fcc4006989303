// The system's cryptography from bcrypt.dll, looked up by name: a package
// without AES entries never loads it, and one with them starts on systems
// that lack it until it meets the first.
#include "extract/aes_crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include "format/zip_aes.h"
#include "startup/system_library.h"

// The members are filled as an array of FARPROC slots in cngNames order, so a new function needs
// its name at the same place in that list, and every member must stay a plain function pointer.
struct CngFunctions {
    decltype(&BCryptOpenAlgorithmProvider) openAlgorithm;
    decltype(&BCryptSetProperty) setProperty;
    decltype(&BCryptDeriveKeyPBKDF2) deriveKey;
    decltype(&BCryptGenerateSymmetricKey) generateKey;
    decltype(&BCryptEncrypt) encrypt;
    decltype(&BCryptDestroyKey) destroyKey;
    decltype(&BCryptCreateHash) createHash;
    decltype(&BCryptHashData) hashData;
    decltype(&BCryptFinishHash) finishHash;
    decltype(&BCryptDestroyHash) destroyHash;
};

// In the order of CngFunctions, each name ended by a zero, the list by another.
static const char cngNames[] =
    "BCryptOpenAlgorithmProvider\0BCryptSetProperty\0BCryptDeriveKeyPBKDF2\0BCryptGenerateSymmetricKey\0"
    "BCryptEncrypt\0BCryptDestroyKey\0BCryptCreateHash\0BCryptHashData\0BCryptFinishHash\0BCryptDestroyHash\0";

static CngFunctions cng;
static BCRYPT_ALG_HANDLE hmacAlgorithm;  // SHA-1 for HMAC, also PBKDF2's
// Also serves as the loaded flag: it is set only at the end of a load that found every function
// and opened both providers, so a failed load is tried again on the next call.
static BCRYPT_ALG_HANDLE aesAlgorithm;   // AES in ECB mode
static BCRYPT_KEY_HANDLE aesKey;
static BCRYPT_HASH_HANDLE authentication;

// NTSTATUS values below zero are errors; zero and the positive informational codes count as
// success.
static bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

bool LoadAesCrypto() {
    if (aesAlgorithm != nullptr) {
        return true;
    }
    HMODULE library = LoadSystemLibrary("bcrypt.dll");
    if (library == nullptr) {
        return false;
    }
    FARPROC* slot = reinterpret_cast<FARPROC*>(&cng);
    // The walk stops at the empty name formed by the final explicit zero and the literal's own
    // terminator; the first export that cannot be found fails the whole load.
    for (const char* name = cngNames; *name != '\0'; name += lstrlenA(name) + 1, ++slot) {
        *slot = GetProcAddress(library, name);
        if (*slot == nullptr) {
            return false;
        }
    }
    static const WCHAR sha1[] = L"SHA1";
    static const WCHAR aes[] = L"AES";
    if (!Succeeded(cng.openAlgorithm(&hmacAlgorithm, sha1, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
        hmacAlgorithm = nullptr;
        return false;
    }
    BCRYPT_ALG_HANDLE algorithm;
    if (!Succeeded(cng.openAlgorithm(&algorithm, aes, nullptr, 0))) {
        return false;
    }
    static const WCHAR ecb[] = BCRYPT_CHAIN_MODE_ECB;
    // ECB leaves each block to be encrypted on its own; the property value is the wide mode name,
    // its size counting the terminating zero.
    if (!Succeeded(cng.setProperty(algorithm, BCRYPT_CHAINING_MODE,
                                   reinterpret_cast<PUCHAR>(const_cast<WCHAR*>(ecb)), sizeof ecb, 0))) {
        return false;
    }
    aesAlgorithm = algorithm;
    return true;
}

bool DeriveAesKeys(const char* password, const unsigned char* salt, int saltSize, unsigned char* derived,
                   int size) {
    // The password's bytes go in as they are, with the length taken without the terminator; PBKDF2
    // uses the provider that was opened with the HMAC flag.
    return Succeeded(cng.deriveKey(hmacAlgorithm,
                                   reinterpret_cast<PUCHAR>(const_cast<char*>(password)),
                                   static_cast<ULONG>(lstrlenA(password)), const_cast<PUCHAR>(salt),
                                   static_cast<ULONG>(saltSize), ZIP_AES_ITERATIONS, derived,
                                   static_cast<ULONG>(size), 0));
}

bool StartAesCipher(const unsigned char* key, int keySize, const unsigned char* authKey, int authKeySize) {
    // Ending first destroys any key and hash left from the entry before; setting a handle back to
    // null after a failed call keeps EndAesCipher from destroying one that was never made.
    EndAesCipher();
    if (!Succeeded(cng.generateKey(aesAlgorithm, &aesKey, nullptr, 0, const_cast<PUCHAR>(key),
                                   static_cast<ULONG>(keySize), 0))) {
        aesKey = nullptr;
        return false;
    }
    if (!Succeeded(cng.createHash(hmacAlgorithm, &authentication, nullptr, 0, const_cast<PUCHAR>(authKey),
                                  static_cast<ULONG>(authKeySize), 0))) {
        authentication = nullptr;
        return false;
    }
    return true;
}

bool EncryptAesBlocks(unsigned char* blocks, uint32_t count) {
    ULONG done = 0;
    // With no initialization vector and no padding flag, each block is encrypted on its own;
    // anything short of all `count` bytes written counts as failure.
    return Succeeded(cng.encrypt(aesKey, blocks, count, nullptr, nullptr, 0, blocks, count, &done, 0)) &&
           done == count;
}

bool AuthenticateAes(const unsigned char* bytes, uint32_t count) {
    return Succeeded(cng.hashData(authentication, const_cast<PUCHAR>(bytes), count, 0));
}

bool FinishAesAuthentication(unsigned char* code) {
    return Succeeded(cng.finishHash(authentication, code, ZIP_AES_HMAC_SIZE, 0));
}

void EndAesCipher() {
    if (aesKey != nullptr) {
        cng.destroyKey(aesKey);
        aesKey = nullptr;
    }
    if (authentication != nullptr) {
        cng.destroyHash(authentication);
        authentication = nullptr;
    }
}
