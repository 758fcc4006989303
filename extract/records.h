// The walker's record reading: reads straight from archiveFile, whose
// position is always the start of a record or of an entry's data.
#pragma once

#include <stdint.h>

// Reads `length` (at most 200) name bytes into `buffer` and terminates them;
// read error 1 when they arrive short.
void ReadEntryName(int length, char* buffer);

// Reads `size` bytes; true when all of them arrived.
bool ReadRecord(void* record, int size);

// Moves the file position forward by `count` bytes without reading.
void SkipBytes(uint32_t count);
