// Symbolic links and junctions on an entry's way below the unzip-to folder.
#pragma once

// Ends the run with the unsafe-name message when a folder of the entry's
// path below the unzip-to folder, or its target, exists as a symbolic link
// or junction: the entry would be written outside the folder. Takes the
// accepted name from entryPath before the join, names the stored name
// (outputName); call it before anything is made for the entry.
void RefuseLinkOnTargetPath();

// A run starts with no folder known to be free of links.
void ForgetCheckedFolders();
