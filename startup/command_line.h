// The command-line options: "-info", and "-AUTO [folder]" / "-NOAUTO".
#pragma once

// True when the tail holds "-info" anywhere, exactly so spelt.
bool HasInfoOption(const char* tail);

// May set the unattended setting and replace the unzip-to folder.
void ParseCommandLine(char* tail);
