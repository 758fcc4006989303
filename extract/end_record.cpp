/*
 * Reads the end of central directory record that follows its signature into a packed struct, then
 * skips the archive comment so the input sits past the record. A short read raises READ_ERROR_END.
 * The static asserts tie the struct's layout to the format's field offsets, so the build fails if
 * they disagree.
 */
#include "extract/end_record.h"

#include <stddef.h>
#include <stdint.h>

#include "extract/read_error.h"
#include "extract/records.h"
#include "format/zip_records.h"

// The 18 bytes after the end of central directory signature; only the
// comment's length is used.
#pragma pack(push, 1)
struct EndRecord {
    uint16_t diskNumber;
    uint16_t centralDisk;
    uint16_t entriesOnDisk;
    uint16_t entriesInAll;
    uint32_t centralSize;
    uint32_t centralOffset;
    uint16_t commentLength;
};
#pragma pack(pop)
static_assert(sizeof(EndRecord) == AfterSignature(ZIP_END_RECORD_SIZE), "EndRecord size");
static_assert(offsetof(EndRecord, entriesInAll) == AfterSignature(ZIP_END_ENTRIES), "entriesInAll");
static_assert(offsetof(EndRecord, centralSize) == AfterSignature(ZIP_END_CENTRAL_SIZE), "centralSize");
static_assert(offsetof(EndRecord, centralOffset) == AfterSignature(ZIP_END_CENTRAL_OFFSET), "centralOffset");
static_assert(offsetof(EndRecord, commentLength) == AfterSignature(ZIP_END_COMMENT_LENGTH), "commentLength");

void ReadEndRecord() {
    EndRecord record;
    if (!ReadRecord(&record, sizeof record)) {
        RaiseReadError(READ_ERROR_END);
    }
    SkipBytes(record.commentLength);
}
