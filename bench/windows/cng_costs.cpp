// What the system's cryptography alone costs for an AES package's entries:
// the stub's own calls into CNG (extract/aes_cng.cpp), made as the stub makes
// them, without reading, inflating or writing anything. Once, bcrypt.dll
// loaded and its algorithms opened (Wine loads GnuTLS then); per entry the key
// derivation (PBKDF2-HMAC-SHA1) and the cipher's start; per piece of at most
// 32 KiB of its data the authentication (HMAC-SHA1) and the key stream (AES
// in ECB mode over the counter blocks); the code finished, the cipher ended.
// bench/run sets this beside the time an AES package takes more than the same
// package unencrypted: the share of that time spent inside the platform.
//   cng_costs.exe SIZES    SIZES: a text file, one line per AES entry, the
//                          bytes of its encrypted data
// Prints "kind seconds" lines: load, then the sums over all entries of keys
// (PBKDF2 and the cipher's start), aes-ecb and hmac-sha1; then the entries
// and bytes.
#include <windows.h>
#include <stdio.h>

#include "extract/aes_crypto.h"
#include "format/zip_aes.h"

namespace {

const int STRENGTH = 3;              // AES-256, the builder's default
const DWORD PIECE_SIZE = 32768;      // the stub's input block: one authentication and key stream per piece
const char PASSWORD[] = "bench-password";

double Now() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Costs {
    double keys;
    double cipher;
    double authentication;
};

// One entry of `size` encrypted bytes, its calls timed by kind.
bool TimeEntry(unsigned long long size, unsigned char* piece, Costs* costs) {
    unsigned char salt[ZIP_AES_MAX_SALT] = {};
    unsigned char derived[ZIP_AES_MAX_DERIVED];
    const int keySize = ZipAesKeySize(STRENGTH);
    double started = Now();
    bool fine = DeriveAesKeys(PASSWORD, salt, ZipAesSaltSize(STRENGTH), derived, ZipAesDerivedSize(STRENGTH)) &&
                StartAesCipher(derived, keySize, derived + keySize, keySize);
    costs->keys += Now() - started;
    while (fine && size > 0) {
        DWORD count = size < PIECE_SIZE ? static_cast<DWORD>(size) : PIECE_SIZE;
        DWORD blocks = (count + ZIP_AES_BLOCK_SIZE - 1) / ZIP_AES_BLOCK_SIZE * ZIP_AES_BLOCK_SIZE;
        started = Now();
        fine = AuthenticateAes(piece, count);
        double authenticated = Now();
        fine = fine && EncryptAesBlocks(piece, blocks);
        costs->authentication += authenticated - started;
        costs->cipher += Now() - authenticated;
        size -= count;
    }
    unsigned char code[ZIP_AES_HMAC_SIZE];
    started = Now();
    fine = fine && FinishAesAuthentication(code);
    EndAesCipher();
    costs->authentication += Now() - started;
    return fine;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: cng_costs.exe SIZES\n");
        return 2;
    }
    FILE* sizes = fopen(argv[1], "r");
    if (sizes == nullptr) {
        fprintf(stderr, "cng_costs: cannot open %s\n", argv[1]);
        return 2;
    }
    double started = Now();
    bool loaded = LoadAesCrypto();
    double load = Now() - started;
    if (!loaded) {
        fprintf(stderr, "cng_costs: the system has no CNG for AES\n");
        return 1;
    }
    static unsigned char piece[PIECE_SIZE];
    Costs costs = {};
    unsigned long long size = 0;
    unsigned long long bytes = 0;
    unsigned entries = 0;
    while (fscanf(sizes, "%llu", &size) == 1) {
        if (!TimeEntry(size, piece, &costs)) {
            fprintf(stderr, "cng_costs: a CNG call failed\n");
            return 1;
        }
        bytes += size;
        ++entries;
    }
    fclose(sizes);
    printf("load %.4f\nkeys %.4f\naes-ecb %.4f\nhmac-sha1 %.4f\nentries %u\nbytes %llu\n", load, costs.keys,
           costs.cipher, costs.authentication, entries, bytes);
    return 0;
}
