// The list of what a run wrote: the files it created and the folders it
// made, in UTF-16, in the order they came. Kept only for a package that runs
// a program after the unzip (which starts only the file this run wrote for
// the program's entry) or unzips into a temporary folder (whose clean-up
// deletes only what is listed). Every folder listed is held open, shared for
// reading and writing but not for deleting, until the list is emptied or the
// clean-up comes to it: nobody renames it or puts a link in its place, so the
// paths below it lead where the run wrote.
#pragma once

#include <stdint.h>
#include <windows.h>

enum WrittenKind { WRITTEN_FILE = 'F', WRITTEN_FOLDER = 'D' };

// 1: the run lists what it writes. Set before the run; 0 leaves the run as
// it always was.
extern int listWrittenFiles;
// Set when a path could not be listed for want of memory: the list is short.
extern int writtenListIncomplete;

// The program's entry (format/run_after.h): its place among the local
// headers, -1 when the package runs none. Set before a run.
extern int programEntry;

// True while the run writes the program's entry.
bool IsProgramEntry();

// The share mode of an entry's output file: reading only for the program's,
// so that nobody writes, renames or deletes it while the run writes it.
DWORD OutputShareMode();

// The entry's target (entryPath, or wideTarget for a name stored as UTF-8),
// just created by the run.
void NoteWrittenFile();

// The CRC-32 of what the run wrote for the program's entry, once its data is
// through: an AE-2 entry stores none to compare with.
void NoteProgramCrc(uint32_t crc);

// The target this run created for the program's entry, with the entry's
// size and the CRC-32 of what was written; null when it created none.
const WCHAR* WrittenProgram(uint32_t* size, uint32_t* crc);
// A folder the run has just made: listed and held. A link found there now
// was put by someone else: the unsafe-name error.
void NoteCreatedFolder(const char* path);
void NoteCreatedFolder(const WCHAR* path);

// Lets go of the listed folder `entry` (a WRITTEN_FOLDER entry of the list).
void ReleaseFolder(const WCHAR* entry);

// The listed paths in order: each is its kind (WrittenKind) followed by the
// path and a terminator; an empty text ends the list. Null before anything
// was listed.
const WCHAR* WrittenList();
// The entry after `entry` in the list.
const WCHAR* NextWritten(const WCHAR* entry);

// Empties the list and lets go of every folder.
void ForgetWrittenFiles();
