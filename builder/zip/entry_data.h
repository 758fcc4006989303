// One entry's data on its way from the source archive into the package.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "builder/base/file_io.h"
#include "builder/zip/zip_crypto.h"
#include "builder/zip/zip_format.h"

class ProgressLine;
class Report;

// Encrypts n bytes in place, carrying the cipher on.
using EntryEncrypter = std::function<void(uint8_t* data, size_t n)>;

// Copies the entry's compressed data to out, encrypting it when an encrypter
// is given. Unencrypted data is checked on the way, because the extractor only
// finds damage when it has already written the file: stored data must match
// the CRC-32 and size, and a deflate stream must inflate to them and end
// exactly at the compressed size. Throws Refusal naming the entry. Counts
// the bytes read towards progress.
void CopyEntryData(const InputFile& source, const ZipEntry& entry, OutputWriter& out, const EntryEncrypter& encrypt,
                   ProgressLine& progress);

// Decodes the entry's data as the extractor does and checks it against the
// entry's CRC-32 and size; an encrypted entry is decrypted with password,
// whose check byte must fit (the high byte of the CRC-32, or of the DOS time
// with a data descriptor), or for an AES entry its verifier, and then its
// authentication code (an AE-2 CRC-32 of 0 is not compared). Throws Refusal
// naming the entry.
void VerifyEntryData(const InputFile& source, const ZipEntry& entry, const std::string& password);

// Reads n bytes of an entry's data, from `at` bytes past its first; false
// when they are not all there.
using EntryDataReader = std::function<bool(uint64_t at, uint8_t* buffer, size_t n)>;

// The same for data that `read` delivers (a spanned set's, across its
// volumes); refusals name the entry in `named`.
void VerifyEntryData(const InputFile& named, const ZipEntry& entry, const std::string& password,
                     const EntryDataReader& read);

// The plain data of an entry that is neither encrypted nor larger than
// PLAIN_DATA_MAX, stored or deflated; empty when it cannot be had.
enum : uint64_t { PLAIN_DATA_MAX = 256u << 20 };
std::vector<uint8_t> PlainEntryData(const InputFile& source, const ZipEntry& entry);

// The check's "data" line once every entry has been through VerifyEntryData:
// unverified counts the encrypted entries left for want of a password.
void ReportDataVerified(Report& report, int unverified);
