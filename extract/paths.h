// Target paths, folders and the overwrite prompt; the unzip-to folder rules;
// the small path operations. Both "\" and "/" separate components wherever a
// path is scanned; every separator written is a backslash.
#pragma once

#include <stdint.h>

#include "extract/path_ops.h"

// Working buffers, terminators included.
enum {
    JOIN_BUFFER_SIZE = 520,
    DEFAULT_FOLDER_BUFFER_SIZE = 264,
    OVERWRITE_QUESTION_SIZE = 320,
    WINDOWS_FOLDER_LIMIT = 250,  // leaves room for "\TEMP" in the working buffer
};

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
// a folder entry's path is longer than a path buffer holds. In UTF-16 with
// the wide calls for a name stored as UTF-8.
void CreateTargetFolders();

// True when the entry is to be written, false when the user keeps the
// existing file; Cancel unwinds with ABORT_CANCELLED. Records whether the
// target exists as a file.
bool ConfirmOverwrite();

struct NameCodePage;

// The process's ANSI code page as the entry-name rule (entry_name.h) sees it.
const NameCodePage* AnsiNamePage();

// Judges entryPath, the stored name, by the entry-name rule: ends the run
// with the unsafe-name message when it is refused (nothing has been created
// for the entry yet), otherwise replaces it with its normalised form and
// returns true when it names a folder. A name stored as UTF-8 (wideName) is
// judged in UTF-16 and kept in wideTarget; bytes that are not UTF-8 are
// refused alike.
bool AcceptEntryName();

// Ends the run with the unsafe-name message naming outputName.
[[noreturn]] void RaiseUnsafeEntryName();

// Ends the run with the unsafe-name message when a folder of the entry's
// path below the unzip-to folder, or its target, exists as a symbolic link
// or junction: the entry would be written outside the folder. Takes the
// accepted name from entryPath before the join, names the stored name
// (outputName); call it before anything is made for the entry.
void RefuseLinkOnTargetPath();

// A run starts with no folder known to be free of links.
void ForgetCheckedFolders();

// Where CreateTargetFolders starts testing folders: past a UNC server and
// share, then past one separator.
const char* SkipPathRoot(const char* path);
const WCHAR* SkipPathRoot(const WCHAR* path);

// True when `path` holds a double-byte character of the ANSI code page one
// of whose bytes is "\" or "/". False for a null or empty path.
bool HasUnsupportedCharacters(const char* path);

// Fills `folder` (PATH_BUFFER_SIZE bytes) with TMP, TEMP or the Windows
// folder's TEMP (made when missing) and returns true; false leaves it alone.
bool FindDefaultFolder(char* folder);

// True when the drive named by the path's first character has a root.
bool IsValidDrive(const char* path);

// True when the path's last character is "\" or "/". Paths are scanned by
// characters of the ANSI code page: the second byte of a double-byte
// character is never taken for a separator.
bool EndsInSeparator(const char* path);
bool EndsInSeparator(const WCHAR* path);

// Appends "\" unless the path ends in a separator ("" becomes "\"), never
// growing it past `size` bytes with the terminator.
void AppendBackslash(char* path, int size);
void AppendBackslash(WCHAR* path, int size);

// Drops one final "\" unless the path is 2 characters or less, or the
// character before it is "\" or ":" (C:\ and \\ stay).
void StripTrailingBackslash(char* path);

// The text after the last separator; the first character is never taken as
// one, so a path without a separator after it is returned whole.
const char* BaseName(const char* path);
const WCHAR* BaseName(const WCHAR* path);

// True for "\" and "/".
bool IsSeparator(char c);
bool IsSeparator(WCHAR c);
