/*
 * Decrypts AES entries as the extractor reads them, all through the single aesEntry.
 * ReadAesExtraField finds the AES record in the local extra field and keeps its parsed form and
 * the problem JudgeZipAes reports. JudgeEntryMethod turns that problem into a refusal before
 * anything is made. CheckAesHeader derives the keys and, when the password fits, starts the
 * cipher; DecryptAesBlock then feeds the HMAC and XORs the data with encrypted counter blocks, and
 * CheckAuthenticationCode compares the final HMAC with the stored code.
 */
#include "extract/aes_decrypt.h"

#include <windows.h>

#include "extract/aes_crypto.h"
#include "extract/input.h"
#include "extract/read_error.h"
#include "extract/records.h"
#include "extract/state.h"
#include "format/zip_aes.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"

enum {
    EXTRA_RECORD_HEADER = 4,  // a 16-bit id and a 16-bit length
    // Key stream is made this many bytes at a time: many counter blocks per
    // call into the system, and never more than one input block's worth.
    KEYSTREAM_SIZE = LARGE_BLOCK_SIZE,
};

static const char refusedText[] = "Cannot unzip %s: %s.";
static const char unsupportedText[] = "Unsupported compression method %d (%s) in file %s";
static const char damagedText[] =
    "ZIP damaged: file %s: the authentication code does not match: the file was changed or damaged.  "
    "Possible cause: file transfer error.";
static const char noCryptoText[] =
    "This package holds AES-encrypted files, which need Windows 7 or later.";

// The AES entry in progress.
struct AesEntry {
    int problem;        // ZipAesProblem of its extra record
    ZipAesField field;  // as read, also when wrong
    int active;         // the cipher is ready for its data
    // Incremented before each block is made, so the first counter block of an entry is 1.
    uint64_t counter;   // the last counter block used
    unsigned char* keystream;  // KEYSTREAM_SIZE bytes while active
    // The unused part of keystream and its length; leftovers carry over to the next
    // DecryptAesBlock call, so the counter sequence runs on unbroken whatever the piece sizes.
    int32_t keystreamAt;
    int32_t keystreamLeft;
};
static AesEntry aesEntry;

void ReadAesExtraField() {
    uint32_t left = extractState.header.extraLength;
    unsigned char data[ZIP_AES_FIELD_SIZE];
    uint32_t fieldSize = 0;
    bool found = false;
    // The walk ends at the AES record, or when fewer bytes remain than a record header needs. For
    // example, a 20-byte field whose first record claims 7 bytes leaves 9. A second record header
    // then leaves 5, and a claim of 7 breaks the walk, with the 5 bytes skipped below.
    while (left >= EXTRA_RECORD_HEADER && !found) {
        unsigned char record[EXTRA_RECORD_HEADER];
        if (!ReadRecord(record, sizeof record)) {
            RaiseReadError(READ_ERROR_EXTRA);
        }
        left -= EXTRA_RECORD_HEADER;
        uint32_t size = GetLe16(record + 2);
        if (size > left) {
            // A record that claims more than the field holds ends the walk,
            // as the builder's reading of the field does.
            break;
        }
        left -= size;
        if (GetLe16(record) != ZIP_EXTRA_AES) {
            SkipBytes(size);
            continue;
        }
        found = true;
        fieldSize = size;
        // Only as many bytes as a well-formed record holds are kept; the rest of a longer record
        // is skipped, so the file still ends up behind the field.
        uint32_t kept = size < sizeof data ? size : sizeof data;
        if (!ReadRecord(data, static_cast<int>(kept))) {
            RaiseReadError(READ_ERROR_EXTRA);
        }
        SkipBytes(size - kept);
    }
    SkipBytes(left);
    // The field is parsed only at exactly the expected size; otherwise a default field stands, and
    // JudgeZipAes, given the size and the compressed size, reports what is wrong.
    aesEntry.field = found && fieldSize == ZIP_AES_FIELD_SIZE ? ParseZipAesField(data) : ZipAesField();
    aesEntry.problem = JudgeZipAes(found ? data : nullptr, fieldSize, extractState.header.compressedLeft,
                                   &aesEntry.field);
}

[[noreturn]] static void RaiseUnsupportedMethod(uint16_t method) {
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, unsupportedText, method, ZipMethodName(method),
               extractState.outputName);
    RaiseFatalError(messageBuffer);
}

void JudgeEntryMethod() {
    const LocalHeader& header = extractState.header;
    if (extractState.entryAes) {
        // A wrong inner method gets the same message as any unsupported method, naming the inner
        // method.
        if (aesEntry.problem == ZIP_AES_BAD_METHOD) {
            RaiseUnsupportedMethod(aesEntry.field.method);
        }
        if (aesEntry.problem != ZIP_AES_FINE) {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, refusedText, extractState.outputName,
                       ZipAesProblemText(aesEntry.problem));
            RaiseFatalError(messageBuffer);
        }
        return;
    }
    // An entry of no data is an empty file whatever its method says.
    if (header.compressedLeft != 0 && header.method != ZIP_METHOD_STORED && header.method != ZIP_METHOD_DEFLATED) {
        RaiseUnsupportedMethod(header.method);
    }
}

void ForgetAesKeys() {
    EndAesCipher();
    if (aesEntry.keystream != nullptr) {
        // The key stream comes from the AES key, so it is wiped before its memory is freed;
        // clearing active makes later DecryptAesBlock calls do nothing.
        SecureZeroMemory(aesEntry.keystream, KEYSTREAM_SIZE);
        LocalFree(aesEntry.keystream);
        aesEntry.keystream = nullptr;
    }
    aesEntry.active = 0;
}

bool CheckAesHeader() {
    if (enteredPassword == nullptr) {
        return false;
    }
    if (!LoadAesCrypto()) {
        RaiseFatalError(noCryptoText);
    }
    const int strength = aesEntry.field.strength;
    const int saltSize = ZipAesSaltSize(strength);
    const int keySize = ZipAesKeySize(strength);
    unsigned char head[ZIP_AES_MAX_SALT + ZIP_AES_VERIFIER_SIZE];
    int32_t wanted = saltSize + ZIP_AES_VERIFIER_SIZE;
    int32_t got = static_cast<int32_t>(_lread(extractState.archiveFile, reinterpret_cast<LPSTR>(head),
                                              static_cast<UINT>(wanted)));
    if (got != wanted) {
        RaiseReadError(READ_ERROR_AES_HEADER);
    }
    // The field was judged: the data holds at least the salt, verifier and code.
    extractState.header.compressedLeft -= ZipAesOverhead(strength);
    unsigned char derived[ZIP_AES_MAX_DERIVED];
    if (!DeriveAesKeys(enteredPassword, head, saltSize, derived, ZipAesDerivedSize(strength))) {
        SecureZeroMemory(derived, sizeof derived);
        RaiseFatalError(noCryptoText);
    }
    // The derived bytes are the AES key, then an authentication key of the same size, then two
    // verifier bytes that must equal the two read after the salt; with a 32-byte key the verifier
    // is at 64 and 65.
    bool fits = derived[2 * keySize] == head[saltSize] && derived[2 * keySize + 1] == head[saltSize + 1];
    if (fits) {
        aesEntry.keystream = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, KEYSTREAM_SIZE));
        if (aesEntry.keystream == nullptr) {
            SecureZeroMemory(derived, sizeof derived);
            RaiseFatalError("not enough memory");
        }
        if (!StartAesCipher(derived, keySize, derived + keySize, keySize)) {
            SecureZeroMemory(derived, sizeof derived);
            RaiseFatalError(noCryptoText);
        }
        aesEntry.active = 1;
        aesEntry.counter = 0;
        aesEntry.keystreamLeft = 0;
        // From here the data goes through the inner method, as an unencrypted entry's data would.
        extractState.header.method = aesEntry.field.method;
    }
    SecureZeroMemory(derived, sizeof derived);
    return fits;
}

// The key stream for the next `wanted` bytes (at most KEYSTREAM_SIZE): the
// counter blocks that follow, encrypted.
static void MakeKeystream(int32_t wanted) {
    // Rounds up to whole blocks and caps at the buffer: with 16-byte blocks, 20 wanted makes 32,
    // that is two counter blocks, and the 12 unused bytes serve the next call.
    int32_t size = (wanted + ZIP_AES_BLOCK_SIZE - 1) / ZIP_AES_BLOCK_SIZE * ZIP_AES_BLOCK_SIZE;
    if (size > KEYSTREAM_SIZE) {
        size = KEYSTREAM_SIZE;
    }
    unsigned char* block = aesEntry.keystream;
    ZeroMemory(block, static_cast<SIZE_T>(size));
    // Each counter goes little-endian into the first 8 bytes of its block; the ZeroMemory above
    // leaves the other bytes zero.
    for (int32_t at = 0; at < size; at += ZIP_AES_BLOCK_SIZE) {
        uint64_t counter = ++aesEntry.counter;
        for (int i = 0; i < 8; ++i) {
            block[at + i] = static_cast<unsigned char>(counter >> (8 * i));
        }
    }
    if (!EncryptAesBlocks(block, static_cast<uint32_t>(size))) {
        RaiseFatalError(noCryptoText);
    }
    aesEntry.keystreamAt = 0;
    aesEntry.keystreamLeft = size;
}

void DecryptAesBlock(unsigned char* bytes, int32_t count) {
    if (!aesEntry.active || count <= 0) {
        return;
    }
    // The HMAC covers the encrypted bytes, so it must see them before the XOR below overwrites
    // them in place.
    if (!AuthenticateAes(bytes, static_cast<uint32_t>(count))) {
        RaiseFatalError(noCryptoText);
    }
    while (count > 0) {
        if (aesEntry.keystreamLeft == 0) {
            MakeKeystream(count);
        }
        int32_t piece = count < aesEntry.keystreamLeft ? count : aesEntry.keystreamLeft;
        const unsigned char* key = aesEntry.keystream + aesEntry.keystreamAt;
        for (int32_t i = 0; i < piece; ++i) {
            bytes[i] ^= key[i];
        }
        bytes += piece;
        count -= piece;
        aesEntry.keystreamAt += piece;
        aesEntry.keystreamLeft -= piece;
    }
}

void CheckAuthenticationCode() {
    unsigned char computed[ZIP_AES_HMAC_SIZE];
    bool finished = FinishAesAuthentication(computed);
    // The keys are wiped before any refusal is raised, so they do not outlive the entry.
    ForgetAesKeys();
    if (!finished) {
        RaiseFatalError(noCryptoText);
    }
    // The stored code follows the data, read as data is: across a volume's end.
    extractState.header.compressedLeft = ZIP_AES_CODE_SIZE;
    archiveInput.available = 0;
    unsigned char stored[ZIP_AES_CODE_SIZE];
    int32_t got = 0;
    while (got < ZIP_AES_CODE_SIZE && RefillInput() > 0) {
        CopyMemory(stored + got, archiveInput.buffer, static_cast<SIZE_T>(archiveInput.available));
        got += archiveInput.available;
    }
    archiveInput.available = 0;
    // A short read fails the compare; only the first ZIP_AES_CODE_SIZE bytes of the full HMAC are
    // compared.
    bool same = got == ZIP_AES_CODE_SIZE;
    for (int i = 0; same && i < ZIP_AES_CODE_SIZE; ++i) {
        same = stored[i] == computed[i];
    }
    if (!same) {
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, damagedText, extractState.outputName);
        RaiseFatalError(messageBuffer);
    }
}

bool AesCrcStored() {
    // Returns false only for an AE-2 entry with a CRC-32 of 0; AE-1 entries and non-AES entries
    // return true.
    return !(extractState.entryAes && aesEntry.field.vendorVersion == ZIP_AES_AE2 && extractState.header.crc32 == 0);
}
