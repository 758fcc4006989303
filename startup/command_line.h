// The command line: the tail behind the program's name, "-info", and the
// switches "-AUTO [folder]", "-QUIET [folder]" and "-NOAUTO".
#pragma once

// True when the tail holds "-info" anywhere, exactly so spelt, except inside
// the folder that the AUTO or QUIET switch names (needs the resource store).
bool HasInfoOption(const char* tail);

// True when the first switch of the tail is QUIET, in any letter case; read
// before anything is shown, before the built-in texts exist.
bool HasQuietSwitch(const char* tail);

// May set the unattended setting and replace the unzip-to folder. QUIET
// takes a folder as AUTO does.
void ParseCommandLine(char* tail);
