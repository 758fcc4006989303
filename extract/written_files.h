// The list of what a run wrote: the files it created and the folders it
// made, in UTF-16, in the order they came. Kept only for a package that runs
// a program after the unzip (which starts only a file this run wrote) or
// unzips into a temporary folder (whose clean-up deletes only what is listed).
#pragma once

#include <windows.h>

enum WrittenKind { WRITTEN_FILE = 'F', WRITTEN_FOLDER = 'D' };

// 1: the run lists what it writes. Set before the run; 0 leaves the run as
// it always was.
extern int listWrittenFiles;
// Set when a path could not be listed for want of memory: the list is short.
extern int writtenListIncomplete;

// The entry's target (entryPath, or wideTarget for a name stored as UTF-8),
// just created by the run.
void NoteWrittenFile();
// A folder the run has just made.
void NoteCreatedFolder(const char* path);
void NoteCreatedFolder(const WCHAR* path);

// The listed paths in order: each is its kind (WrittenKind) followed by the
// path and a terminator; an empty text ends the list. Null before anything
// was listed.
const WCHAR* WrittenList();
// The entry after `entry` in the list.
const WCHAR* NextWritten(const WCHAR* entry);

// Empties the list.
void ForgetWrittenFiles();
