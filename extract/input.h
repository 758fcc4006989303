// ArchiveInput: the data of the entry in progress, in blocks of at most 32 KiB
// that never reach past its compressed data; decrypted in place when the
// entry is encrypted; in a spanned set, continued on the next disk.
#pragma once

#include <stdint.h>

enum { NEXT_BYTE_DELIVERED = 8, NEXT_BYTE_END = 0 };

// Stores the next data byte, zero-extended, in `slot` and returns 8; returns 0
// and leaves the slot alone when the entry's data is exhausted.
int NextByte(uint16_t* slot);

// Reads the next block; returns the bytes now available, 0 at the entry's end.
int32_t RefillInput();

// Reads past what is left of the entry's data, so that the walker goes on at
// the next record.
void ReadRestOfData();

// Passes over what is left of the entry's data, unread: by a seek in a single
// archive, through the input (which follows the volumes) in a spanned set.
void PassOverEntryData();
