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

// Empties the sink buffer: in memory mode only resets the count; in file
// mode counts progress, moves the meter, checksums, writes. Returns 0.
int FlushOutput();

// Writes what the sink holds in whole 2048-byte steps and keeps the rest for
// the entry's last write, which does not count towards the meter: at the end
// of an entry's data the file, the count and the meter stand where they would
// after a write of every full step alone. Nothing in memory mode.
void FlushWholeSteps();

// Places decoded bytes in the sink, flushing every full block: 2048 bytes
// while the message queue is busy, 32 KiB while it is quiet.
// Bytes beyond the sink's room are dropped; the result is then false.
bool PlaceOutput(const unsigned char* bytes, uint32_t count);

// Creates entryPath, or the temporary file that stands in for it when a file
// of that name exists; string 28 naming the target when it cannot. Nothing
// when CreateMissingTarget made the file.
void CreateOutputFile();

// Makes an unencrypted entry's file where nothing has its name, before the
// target is looked at: nearly always nothing is there, and the name is then
// looked up once, not twice. False, with nothing made, when the create fails
// for any reason (something there, a folder gone): the look decides then.
// An encrypted entry's file waits until its password checked out.
bool CreateMissingTarget();

// Checks one write's result against the count, then polls for a user abort.
void CheckWrite(int32_t written);
