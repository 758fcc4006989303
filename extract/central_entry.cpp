/*
 * Passes over one central directory entry for the walker. It reads the fixed part after the
 * signature, reads the name into extractState.entryPath, and skips the extra field and the
 * comment. This leaves the file behind the entry.
 */
#include "extract/central_entry.h"

#include <stddef.h>
#include <stdint.h>

#include "extract/read_error.h"
#include "extract/records.h"
#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/abort.h"

// The 42 bytes after a central directory entry's signature; only the lengths
// of what follows are used.
#pragma pack(push, 1)
struct CentralEntry {
    uint16_t versionMadeBy;
    uint16_t versionNeeded;
    uint16_t flags;
    uint16_t method;
    uint16_t time;
    uint16_t date;
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint16_t nameLength;
    uint16_t extraLength;
    uint16_t commentLength;
    uint16_t diskNumberStart;
    uint16_t internalAttributes;
    uint32_t externalAttributes;
    uint32_t localHeaderOffset;
};
#pragma pack(pop)
// The asserts pin the packed layout to the format's offsets, so reading the record as one block
// puts each field in place; a layout change fails the build.
static_assert(sizeof(CentralEntry) == AfterSignature(ZIP_CENTRAL_RECORD_SIZE), "CentralEntry size");
static_assert(offsetof(CentralEntry, versionMadeBy) == AfterSignature(ZIP_CENTRAL_VERSION_MADE_BY), "versionMadeBy");
static_assert(offsetof(CentralEntry, flags) == AfterSignature(ZIP_CENTRAL_FLAGS), "flags");
static_assert(offsetof(CentralEntry, method) == AfterSignature(ZIP_CENTRAL_METHOD), "method");
static_assert(offsetof(CentralEntry, crc32) == AfterSignature(ZIP_CENTRAL_CRC), "crc32");
static_assert(offsetof(CentralEntry, compressedSize) == AfterSignature(ZIP_CENTRAL_COMPRESSED_SIZE), "compressedSize");
static_assert(offsetof(CentralEntry, nameLength) == AfterSignature(ZIP_CENTRAL_NAME_LENGTH), "nameLength");
static_assert(offsetof(CentralEntry, extraLength) == AfterSignature(ZIP_CENTRAL_EXTRA_LENGTH), "extraLength");
static_assert(offsetof(CentralEntry, commentLength) == AfterSignature(ZIP_CENTRAL_COMMENT_LENGTH), "commentLength");
static_assert(offsetof(CentralEntry, diskNumberStart) == AfterSignature(ZIP_CENTRAL_DISK_START), "diskNumberStart");
static_assert(offsetof(CentralEntry, externalAttributes) == AfterSignature(ZIP_CENTRAL_EXTERNAL_ATTRIBUTES),
              "externalAttributes");
static_assert(offsetof(CentralEntry, localHeaderOffset) == AfterSignature(ZIP_CENTRAL_LOCAL_OFFSET), "localHeaderOffset");

// Only the three lengths are used; the other fields are read just to move past the fixed part.
void SkipCentralEntry() {
    CentralEntry entry;
    if (!ReadRecord(&entry, sizeof entry)) {
        RaiseReadError(READ_ERROR_CENTRAL);
    }
    // A 16-bit length can reach 65535, so a name longer than ZIP_NAME_MAX is refused before
    // ReadEntryName fills extractState.entryPath.
    if (entry.nameLength > ZIP_NAME_MAX) {
        RaiseFatalError(GetString(STRING_NAME_TOO_LONG));
    }
    ReadEntryName(entry.nameLength, extractState.entryPath);
    // The extra field and the comment are not used here; skipping their stated lengths leaves the
    // file behind the entry.
    SkipBytes(entry.extraLength);
    SkipBytes(entry.commentLength);
}
