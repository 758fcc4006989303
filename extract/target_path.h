// An entry's target path: the unzip-to folder joined to the entry's name, and
// the folders it needs.
#pragma once

#include <windows.h>

// The working buffer of a join, terminator included.
enum { JOIN_BUFFER_SIZE = 520 };

// Puts the unzip-to folder in front of the entry name in entryPath, dropping
// one leading separator of the name, and turns every "/" into "\". A result
// longer than entryPath holds ends the run with string 28 naming the stored
// name (outputName). A name stored as UTF-8 is joined in wideTarget to the
// unzip-to folder in UTF-16, within the same 260 characters, and entryPath
// shows the result in the ANSI code page.
void JoinTargetPath();

// Creates the missing folders of the entry's target path: for a folder entry
// (entryPath ends in a separator) the unzip-to folder and the whole name, for
// a file entry every folder in front of its last component. String 45 for an
// unusable drive, string 32 for a folder that cannot be made, string 28 when
// a folder entry's path is longer than a path buffer holds, the unsafe-name
// message for a link below the unzip-to folder. In UTF-16 with the wide calls
// for a name stored as UTF-8.
void CreateTargetFolders();

// After a create in the target's folder failed with ERROR_PATH_NOT_FOUND or
// ERROR_ACCESS_DENIED:
// when the check of its folders took one from the run's memory
// (extract/known_folders.h), forgets the memory, checks and makes the
// folders whole as CreateTargetFolders does, and returns true: the create is
// worth one more try. Otherwise false, and nothing is done.
bool RecheckTargetFolders();

// Where CreateTargetFolders starts testing folders: past a UNC server and
// share, then past one separator.
const char* SkipPathRoot(const char* path);
const WCHAR* SkipPathRoot(const WCHAR* path);
