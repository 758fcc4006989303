// Known folders at the start of the package's unzip-to folder.
#pragma once

#include <windows.h>

// `wide` as the ANSI code page writes it into `ansi` (PATH_BUFFER_SIZE
// bytes); false when it does not fit or the code page cannot spell it (the
// unzip-to folder is ANSI text).
bool AnsiFolderPath(const WCHAR* wide, char* ansi);

// With SFX_KNOWN_FOLDER: replaces the known folder at the start of the
// unzip-to folder by where it lies on this system. A fatal error names it
// when the system has no such folder or the result is too long.
void ResolveKnownFolder();
