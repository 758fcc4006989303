// The unzip-to folder's rules: the default folder, and the folders the
// extractor cannot use.
#pragma once

// Working buffers, terminators included.
enum {
    DEFAULT_FOLDER_BUFFER_SIZE = 264,
    WINDOWS_FOLDER_LIMIT = 250,  // leaves room for "\TEMP" in the working buffer
};

// True when `path` holds a double-byte character of the ANSI code page one
// of whose bytes is "\" or "/". False for a null or empty path.
bool HasUnsupportedCharacters(const char* path);

// Fills `folder` (PATH_BUFFER_SIZE bytes) with TMP, TEMP or the Windows
// folder's TEMP (made when missing) and returns true; false leaves it alone.
bool FindDefaultFolder(char* folder);
