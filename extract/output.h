// OutputSink and the writing of one entry's file.
#pragma once

#include <stdint.h>

// Creates the file named by entryPath, decodes the entry into it, stamps,
// closes and CRC-checks it. Raises a fatal error or unwinds on failure. An
// existing target is written to a temporary file beside it, which replaces
// it only after the entry checked out.
void ExtractEntry();

// The unwind of a run: closes the open output file and deletes a temporary
// file, so that an existing target stays as it was.
void AbandonOutputFile();

// Empties a full sink buffer: in memory mode only resets the count; in file
// mode counts progress, moves the meter, checksums, writes. Returns 0.
int FlushOutput();

// Places decoded bytes in the sink, flushing every full 2048-byte buffer.
// Bytes beyond the sink's room are dropped; the result is then false.
bool PlaceOutput(const unsigned char* bytes, uint32_t count);

// Creates entryPath, or the temporary file that stands in for it when a file
// of that name exists; string 28 naming the target when it cannot.
void CreateOutputFile();

// Checks one write's result against the count, then polls for a user abort.
void CheckWrite(int32_t written);
