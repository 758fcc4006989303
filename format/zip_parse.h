// One parser per ZIP record for the host side (builder, check, tests, bench):
// pure functions from the bytes of a record, read from its signature on, to
// its fields. Each returns false when the bytes hold another record or are
// too few for its fixed part. The stub reads the same records streamed into
// its packed records (extract/), tied to zip_records.h by static_asserts.
//
// ReadZipRecord is the step of the walk the extractor makes through a
// package: from one signature to the next, trusting each local header's
// compressed size and passing over 16 bytes after the data of an entry with
// bit 3, folder or file alike.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "format/little_endian.h"
#include "format/zip_records.h"

struct ZipLocalFields {
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;             // ZIP_FLAG_*
    uint16_t method = 0;            // ZIP_METHOD_*
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;    // ZIP64_MARKER: in the ZIP64 extra record
    uint32_t uncompressedSize = 0;  // ZIP64_MARKER: in the ZIP64 extra record
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;

    // From the signature to the first byte of data.
    uint32_t HeaderLength() const { return uint32_t(ZIP_LOCAL_RECORD_SIZE) + nameLength + extraLength; }
};

inline bool ParseZipLocalHeader(const uint8_t* record, size_t size, ZipLocalFields* out) {
    if (size < ZIP_LOCAL_RECORD_SIZE || GetLe32(record) != ZIP_LOCAL_SIGNATURE) return false;
    out->versionNeeded = GetLe16(record + ZIP_LOCAL_VERSION_NEEDED);
    out->flags = GetLe16(record + ZIP_LOCAL_FLAGS);
    out->method = GetLe16(record + ZIP_LOCAL_METHOD);
    out->dosTime = GetLe16(record + ZIP_LOCAL_TIME);
    out->dosDate = GetLe16(record + ZIP_LOCAL_DATE);
    out->crc = GetLe32(record + ZIP_LOCAL_CRC);
    out->compressedSize = GetLe32(record + ZIP_LOCAL_COMPRESSED_SIZE);
    out->uncompressedSize = GetLe32(record + ZIP_LOCAL_UNCOMPRESSED_SIZE);
    out->nameLength = GetLe16(record + ZIP_LOCAL_NAME_LENGTH);
    out->extraLength = GetLe16(record + ZIP_LOCAL_EXTRA_LENGTH);
    return true;
}

struct ZipCentralFields {
    uint16_t versionMadeBy = 0;
    uint16_t versionNeeded = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t nameLength = 0;
    uint16_t extraLength = 0;
    uint16_t commentLength = 0;
    uint16_t diskStart = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localOffset = 0;

    // From the signature to the next record.
    uint32_t RecordLength() const {
        return uint32_t(ZIP_CENTRAL_RECORD_SIZE) + nameLength + extraLength + commentLength;
    }
};

inline bool ParseZipCentralEntry(const uint8_t* record, size_t size, ZipCentralFields* out) {
    if (size < ZIP_CENTRAL_RECORD_SIZE || GetLe32(record) != ZIP_CENTRAL_SIGNATURE) return false;
    out->versionMadeBy = GetLe16(record + ZIP_CENTRAL_VERSION_MADE_BY);
    out->versionNeeded = GetLe16(record + ZIP_CENTRAL_VERSION_NEEDED);
    out->flags = GetLe16(record + ZIP_CENTRAL_FLAGS);
    out->method = GetLe16(record + ZIP_CENTRAL_METHOD);
    out->dosTime = GetLe16(record + ZIP_CENTRAL_TIME);
    out->dosDate = GetLe16(record + ZIP_CENTRAL_DATE);
    out->crc = GetLe32(record + ZIP_CENTRAL_CRC);
    out->compressedSize = GetLe32(record + ZIP_CENTRAL_COMPRESSED_SIZE);
    out->uncompressedSize = GetLe32(record + ZIP_CENTRAL_UNCOMPRESSED_SIZE);
    out->nameLength = GetLe16(record + ZIP_CENTRAL_NAME_LENGTH);
    out->extraLength = GetLe16(record + ZIP_CENTRAL_EXTRA_LENGTH);
    out->commentLength = GetLe16(record + ZIP_CENTRAL_COMMENT_LENGTH);
    out->diskStart = GetLe16(record + ZIP_CENTRAL_DISK_START);
    out->internalAttributes = GetLe16(record + ZIP_CENTRAL_INTERNAL_ATTRIBUTES);
    out->externalAttributes = GetLe32(record + ZIP_CENTRAL_EXTERNAL_ATTRIBUTES);
    out->localOffset = GetLe32(record + ZIP_CENTRAL_LOCAL_OFFSET);
    return true;
}

struct ZipEndFields {
    uint16_t disk = 0;
    uint16_t centralDisk = 0;
    uint16_t entriesOnDisk = 0;
    uint16_t entries = 0;
    uint32_t centralSize = 0;
    uint32_t centralOffset = 0;
    uint16_t commentLength = 0;
};

inline bool ParseZipEndRecord(const uint8_t* record, size_t size, ZipEndFields* out) {
    if (size < ZIP_END_RECORD_SIZE || GetLe32(record) != ZIP_END_SIGNATURE) return false;
    out->disk = GetLe16(record + ZIP_END_DISK);
    out->centralDisk = GetLe16(record + ZIP_END_CENTRAL_DISK);
    out->entriesOnDisk = GetLe16(record + ZIP_END_ENTRIES_ON_DISK);
    out->entries = GetLe16(record + ZIP_END_ENTRIES);
    out->centralSize = GetLe32(record + ZIP_END_CENTRAL_SIZE);
    out->centralOffset = GetLe32(record + ZIP_END_CENTRAL_OFFSET);
    out->commentLength = GetLe16(record + ZIP_END_COMMENT_LENGTH);
    return true;
}

struct ZipDescriptorFields {
    bool isSigned = false;  // it begins with ZIP_DESCRIPTOR_SIGNATURE
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t length = 0;    // its bytes, signature included
};

// A descriptor with 4-byte sizes, or with zip64 8-byte ones; signed or not.
inline bool ParseZipDescriptor(const uint8_t* bytes, size_t size, bool zip64, ZipDescriptorFields* out) {
    out->isSigned = size >= ZIP_SIGNATURE_SIZE && GetLe32(bytes) == ZIP_DESCRIPTOR_SIGNATURE;
    size_t crcAt = out->isSigned ? ZIP_DESCRIPTOR_CRC : 0, sizeBytes = zip64 ? 8 : 4;
    out->length = uint32_t(crcAt + 4 + 2 * sizeBytes);
    if (size < out->length) return false;
    const uint8_t* fields = bytes + crcAt;
    out->crc = GetLe32(fields);
    out->compressedSize = zip64 ? GetLe64(fields + 4) : GetLe32(fields + 4);
    out->uncompressedSize = zip64 ? GetLe64(fields + 4 + sizeBytes) : GetLe32(fields + 4 + sizeBytes);
    return true;
}

enum ZipRecordKind {
    ZIP_RECORD_UNKNOWN,         // no record the extractor knows
    ZIP_RECORD_LOCAL,
    ZIP_RECORD_CENTRAL,
    ZIP_RECORD_END,
    ZIP_RECORD_SINGLE_SEGMENT,  // the 4-byte marker in front of a one-disk spanned archive
};

// The largest fixed part: what ReadZipRecord wants to see of a record.
constexpr size_t ZIP_RECORD_LOOKAHEAD = ZIP_CENTRAL_RECORD_SIZE;
static_assert(ZIP_RECORD_LOOKAHEAD >= size_t(ZIP_LOCAL_RECORD_SIZE) && ZIP_RECORD_LOOKAHEAD >= size_t(ZIP_END_RECORD_SIZE),
              "the lookahead holds every fixed part");

struct ZipRecord {
    int kind = ZIP_RECORD_UNKNOWN;  // ZipRecordKind
    bool cut = false;               // the signature is there, the rest of the fixed part is not
    ZipLocalFields local;           // ZIP_RECORD_LOCAL
    ZipCentralFields central;       // ZIP_RECORD_CENTRAL
    ZipEndFields end;               // ZIP_RECORD_END
    // Bytes from this signature to the next record, as the extractor passes
    // over them; for the end record its fixed part and comment.
    uint64_t length = 0;
};

// The record at `bytes`, of which `available` bytes are at hand (at least
// ZIP_RECORD_LOOKAHEAD unless the file ends first).
inline ZipRecord ReadZipRecord(const uint8_t* bytes, size_t available) {
    ZipRecord record;
    if (available < ZIP_SIGNATURE_SIZE) return record;
    switch (GetLe32(bytes)) {
    case ZIP_LOCAL_SIGNATURE:
        record.kind = ZIP_RECORD_LOCAL;
        record.cut = !ParseZipLocalHeader(bytes, available, &record.local);
        record.length = uint64_t(record.local.HeaderLength()) + record.local.compressedSize +
                        ((record.local.flags & ZIP_FLAG_DESCRIPTOR) ? ZIP_DESCRIPTOR_RECORD_SIZE : 0);
        return record;
    case ZIP_CENTRAL_SIGNATURE:
        record.kind = ZIP_RECORD_CENTRAL;
        record.cut = !ParseZipCentralEntry(bytes, available, &record.central);
        record.length = record.central.RecordLength();
        return record;
    case ZIP_END_SIGNATURE:
        record.kind = ZIP_RECORD_END;
        record.cut = !ParseZipEndRecord(bytes, available, &record.end);
        record.length = uint64_t(ZIP_END_RECORD_SIZE) + record.end.commentLength;
        return record;
    case ZIP_SINGLE_SEGMENT_SIGNATURE:
        record.kind = ZIP_RECORD_SINGLE_SEGMENT;
        record.length = ZIP_SIGNATURE_SIZE;
        return record;
    default:
        return record;
    }
}
