// AES entries (format/zip_aes.h) with OpenSSL: the keys from the password and
// the salt, AES in counter mode, the authentication code over the encrypted
// bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "builder/zip/zip_format.h"
#include "format/zip_aes.h"

// How a build encrypts the entries of a folder source.
struct EntryEncryption {
    std::string password;  // empty: no encryption
    int aesStrength = 3;   // 1 to 3: AES-128, 192, 256; 0: the traditional cipher
};

class AesEntryCipher {
public:
    AesEntryCipher(const std::string& password, int strength, const uint8_t* salt);
    ~AesEntryCipher();
    AesEntryCipher(const AesEntryCipher&) = delete;
    AesEntryCipher& operator=(const AesEntryCipher&) = delete;

    // The two verifier bytes the password gives with this salt.
    const uint8_t* Verifier() const { return derived_ + 2 * keySize_; }
    void Encrypt(uint8_t* data, size_t n);  // then authenticated
    void Decrypt(uint8_t* data, size_t n);  // authenticated first
    // The authentication code of everything encrypted or decrypted so far.
    std::vector<uint8_t> Code();

private:
    void Crypt(uint8_t* data, size_t n);
    int keySize_;
    uint8_t derived_[ZIP_AES_MAX_DERIVED];
    void* cipher_;
    void* mac_;
    uint64_t counter_ = 0;
    uint8_t keystream_[ZIP_AES_BLOCK_SIZE];
    size_t used_ = ZIP_AES_BLOCK_SIZE;
};

// A salt for one entry: from the system's random source, or with an identity
// (the entry's name, CRC-32 and size) derived from it and the password at the
// cost of a key derivation, so that the same inputs give the same package.
std::vector<uint8_t> MakeAesSalt(int strength, const std::string& password, const std::string* identity);

// The 0x9901 extra record (header and data) for an entry of inner method.
std::vector<uint8_t> AesExtraRecord(uint16_t vendorVersion, int strength, uint16_t method);

// The strength of an AES entry whose local AES record is sound (it passed
// ReadZipArchive); 0 for any other entry.
int EntryAesStrength(const ZipEntry& entry);

// "AES-256", ... for strength 1 to 3.
std::string AesName(int strength);

// The encryption of the archive's entries as the build summary and check
// show it, with the Windows it needs; "" when no entry is encrypted.
std::string DescribeEncryption(const ZipArchive& archive);
// The same for an archive whose file entries are all to be encrypted so.
std::string DescribeEncryption(const EntryEncryption& encryption);
