// Writes an archive into the package: every local header with the CRC-32 and
// sizes the extractor trusts, the data, a 16-byte data descriptor with its
// signature where bit 3 is set, then the central directory and the end
// record. Offsets count from the start of the package file.
#pragma once

#include <string>

#include "builder/base/file_io.h"
#include "builder/zip/aes_cipher.h"
#include "builder/zip/zip_format.h"
#include "format/zip_parse.h"

class ProgressLine;

// An entry as it went into the output.
struct WrittenEntry {
    ZipEntry entry;            // its fields as written: encryption added, ZIP64 gone
    uint64_t localOffset = 0;  // where its local header lies in the output
    // The local header with name and extra field, and the encryption header
    // when the entry is encrypted: what the extractor reads as records.
    uint64_t headerSize = 0;
    uint64_t dataSize = 0;        // the compressed data after that
    uint64_t descriptorSize = 0;  // 0, or 16 for a data descriptor
};

struct ArchiveLayout {
    uint64_t endRecordOffset = 0;
    uint64_t end = 0;        // the first byte after the end record's comment
    uint64_t totalSize = 0;  // the entries' uncompressed sizes added up
};

// The bytes WriteArchive will write with this encryption.
uint64_t MeasureArchive(const ZipArchive& archive, const EntryEncryption& encryption);
// The entries' compressed data as written, encryption headers included.
uint64_t MeasureEntryData(const ZipArchive& archive, const EntryEncryption& encryption);

// Writes the local headers, data and data descriptors at out's position. With
// a password, every file entry that is not yet encrypted is encrypted: with
// AES (AE-2 below ZIP_AES_AE2_BELOW bytes, else AE-1) or the traditional
// cipher; reproducible: with salts and encryption headers that the inputs
// fix. Reports the entries and bytes copied to progress.
std::vector<WrittenEntry> WriteLocalEntries(const ZipArchive& archive, const InputFile& source, OutputWriter& out,
                                            const EntryEncryption& encryption, bool reproducible,
                                            ProgressLine& progress);

// The central directory entry of an entry whose local header lies at
// localOffset of the volume numbered disk (counted from 0).
std::vector<uint8_t> CentralRecord(const ZipEntry& entry, uint16_t disk, uint64_t localOffset);

// The end of central directory record; the disk numbers count from 0, and
// the comment's length is the comment's own.
std::vector<uint8_t> EndRecord(const ZipEndFields& fields, const std::string& comment);

// Writes the whole archive at out's position, as WriteLocalEntries, then the
// central directory and the end record.
ArchiveLayout WriteArchive(const ZipArchive& archive, const InputFile& source, OutputWriter& out,
                           const EntryEncryption& encryption, bool reproducible, ProgressLine& progress);
