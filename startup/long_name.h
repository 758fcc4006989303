// The long name of the package's own file.
#pragma once

// Replaces the last component of `path` with its long name, when it exists.
void UseLongFileName(char* path);
