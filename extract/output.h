// OutputSink and the writing of one entry's file.
#pragma once

#include <stdint.h>

// Creates the file named by entryPath, decodes the entry into it, stamps,
// closes and CRC-checks it. Raises a fatal error or unwinds on failure.
void ExtractEntry();

// Empties a full sink buffer: in memory mode only resets the count; in file
// mode counts progress, moves the meter, checksums, writes. Returns 0.
int FlushOutput();

// Places decoded bytes in the sink, flushing every full 2048-byte buffer.
// Bytes beyond the sink's room are dropped; the result is then false.
bool PlaceOutput(const unsigned char* bytes, uint32_t count);

void CreateOutputFile();

// Checks one write's result against the count, then polls for a user abort.
void CheckWrite(int32_t written);

void SetOutputFileTime();
