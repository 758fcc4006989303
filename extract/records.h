// The archive walker's record readers. They read straight from archiveFile,
// whose position is always the start of a record or of an entry's data.
#pragma once

#include <stdint.h>

// Read-error codes of the walker (RaiseReadError).
enum WalkerReadError {
    READ_ERROR_NAME = 1,
    READ_ERROR_LOCAL_AFTER_SWITCH = 3,
    READ_ERROR_LOCAL = 4,
    READ_ERROR_CENTRAL = 6,
    READ_ERROR_END = 7,
    READ_ERROR_SIGNATURE_AFTER_SWITCH = 8,
    READ_ERROR_SIGNATURE = 9,
};

// Reads the records from the current position to the end record (in a
// spanned set, to the first central directory entry).
void WalkArchive();

// One local file header with its name, extra field, data and descriptor.
void ReadLocalEntry();

// One central directory entry, passed over; its name is still read.
void SkipCentralEntry();

// The end of central directory record and its comment.
void ReadEndRecord();

// Reads `length` (at most 200) name bytes into `buffer` and terminates them;
// read error 1 when they arrive short.
void ReadEntryName(int length, char* buffer);

// Reads `size` bytes; true when all of them arrived.
bool ReadRecord(void* record, int size);

// Moves the file position forward by `count` bytes without reading.
void SkipBytes(uint32_t count);

// True when the data descriptor at the file position, behind the entry's
// data, states the header's CRC-32 and uncompressed size. A writer that
// streams leaves both 0 in the header, which then describes an empty file.
// The file position stays where it was.
bool DescriptorAgrees();
