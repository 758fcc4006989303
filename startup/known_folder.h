// Known folders at the start of the package's unzip-to folder.
#pragma once

#include <windows.h>

// `wide` as the ANSI code page writes it into `ansi` (PATH_BUFFER_SIZE
// bytes). A folder whose name the code page cannot spell is taken by its
// short name, which is ASCII. False when neither fits.
bool AnsiFolderPath(const WCHAR* wide, char* ansi);

// With SFX_KNOWN_FOLDER: replaces the known folder at the start of the
// unzip-to folder by where it lies on this system. A fatal error names it
// when the system has no such folder or the result is too long.
void ResolveKnownFolder();
