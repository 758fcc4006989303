// The command line: the tail behind the program's name, "-info", and the
// switches "-AUTO [folder]", "-QUIET [folder]" and "-NOAUTO".
#pragma once

// The text after the program name, in place. A quoted name ends at its
// closing quote, an unquoted one at the first blank; only that one character
// is stepped over, so after a quoted name the tail keeps its leading blank.
char* FindCommandTail(char* line);

// True when the tail holds "-info" anywhere, exactly so spelt, except inside
// the folder that the AUTO or QUIET switch names (needs the resource store).
bool HasInfoOption(const char* tail);

// True when the first switch of the tail is QUIET, in any letter case; read
// before anything is shown, before the built-in texts exist.
bool HasQuietSwitch(const char* tail);

// May set the unattended setting and replace the unzip-to folder. QUIET
// takes a folder as AUTO does.
void ParseCommandLine(char* tail);
