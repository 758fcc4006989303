// The end of central directory record: the last signature in the file. Its
// comment must fit before the file ends: passing over it to an earlier
// record would take another archive than the one other ZIP tools read. When a
// ZIP64 locator stands right before it, the ZIP64 end record's values replace
// the 16- and 32-bit ones.
#include <algorithm>

#include "builder/base/little_endian.h"
#include "builder/zip/zip_reader_parts.h"
#include "format/zip_parse.h"

namespace {

uint64_t FindEndRecord(const InputFile& file) {
    uint64_t size = file.Size();
    if (size < ZIP_END_RECORD_SIZE) RefuseArchive(file, "too short to be a ZIP archive");
    uint64_t tailStart = size - std::min<uint64_t>(size, ZIP_END_RECORD_SIZE + ZIP_MAX_COMMENT);
    std::vector<uint8_t> tail = file.ReadUpTo(tailStart, size_t(size - tailStart));
    for (size_t at = tail.size() - ZIP_END_RECORD_SIZE + 1; at-- > 0;) {
        ZipEndFields end;
        if (!ParseZipEndRecord(&tail[at], tail.size() - at, &end)) continue;
        size_t after = tail.size() - at - ZIP_END_RECORD_SIZE;
        if (end.commentLength > after) {
            RefuseArchive(file, "the end record at " + std::to_string(tailStart + at) + " declares a comment of " +
                                    std::to_string(end.commentLength) + " bytes, but only " + std::to_string(after) +
                                    " follow it (damaged archive, or one that ZIP tools read differently)");
        }
        return tailStart + at;
    }
    RefuseArchive(file, "no end of central directory record: not a ZIP archive, or cut short");
}

// Reads the ZIP64 end record that the locator before endRecord points at.
bool ReadZip64End(const InputFile& file, uint64_t endRecord, CentralLocation* where) {
    uint8_t locator[ZIP64_LOCATOR_RECORD_SIZE];
    if (endRecord < sizeof locator || !file.ReadAt(endRecord - sizeof locator, locator, sizeof locator) ||
        GetLe32(locator) != ZIP64_LOCATOR_SIGNATURE) {
        return false;
    }
    if (GetLe32(locator + ZIP64_LOCATOR_DISK) != 0 || GetLe32(locator + ZIP64_LOCATOR_DISKS) > 1) {
        RefuseArchive(file, "a spanned or split archive; join its parts into one file first");
    }
    // Where the locator says, or (when data was put in front) right before the locator.
    uint8_t record[ZIP64_END_RECORD_MIN_SIZE];
    uint64_t at = GetLe64(locator + ZIP64_LOCATOR_END_OFFSET);
    if (!file.ReadAt(at, record, sizeof record) || GetLe32(record) != ZIP64_END_SIGNATURE) {
        at = endRecord - sizeof locator - sizeof record;
        if (endRecord < sizeof locator + sizeof record || !file.ReadAt(at, record, sizeof record) ||
            GetLe32(record) != ZIP64_END_SIGNATURE) {
            RefuseArchive(file, "the ZIP64 end record is missing (damaged archive)");
        }
    }
    if (GetLe32(record + ZIP64_END_DISK) != 0 || GetLe32(record + ZIP64_END_CENTRAL_DISK) != 0) {
        RefuseArchive(file, "a spanned or split archive; join its parts into one file first");
    }
    if (GetLe64(record + ZIP64_END_ENTRIES_ON_DISK) != GetLe64(record + ZIP64_END_ENTRIES)) {
        RefuseArchive(file, "the end record's entry counts disagree");
    }
    where->entryCount = GetLe64(record + ZIP64_END_ENTRIES);
    where->size = GetLe64(record + ZIP64_END_CENTRAL_SIZE);
    where->storedOffset = GetLe64(record + ZIP64_END_CENTRAL_OFFSET);
    where->end = at;
    where->zip64 = true;
    return true;
}

}  // namespace

CentralLocation ReadEndRecord(const InputFile& file) {
    CentralLocation where;
    where.endRecordOffset = FindEndRecord(file);
    uint8_t record[ZIP_END_RECORD_SIZE];
    ZipEndFields end;
    file.ReadAt(where.endRecordOffset, record, sizeof record);
    ParseZipEndRecord(record, sizeof record, &end);  // FindEndRecord has seen it whole
    std::vector<uint8_t> comment = file.ReadUpTo(where.endRecordOffset + sizeof record, end.commentLength);
    where.comment.assign(comment.begin(), comment.end());

    if (!ReadZip64End(file, where.endRecordOffset, &where)) {
        if (end.disk != 0 || end.centralDisk != 0) {
            RefuseArchive(file, "a spanned or split archive; join its parts into one file first");
        }
        if (end.entriesOnDisk != end.entries) RefuseArchive(file, "the end record's entry counts disagree");
        where.entryCount = end.entries;
        where.size = end.centralSize;
        where.storedOffset = end.centralOffset;
        where.end = where.endRecordOffset;
    }
    if (where.entryCount > ZIP_MAX_ENTRIES) RefuseArchive(file, "more than 65535 entries");
    return where;
}
