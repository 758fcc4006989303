// The package: opened, proved intact, its settings distributed.
#pragma once

// Opens and verifies the package, allocates the decoding buffers, unpacks the
// resources, asks for disk 1 of a spanned set, reads the command block and
// checks the end record. Completes every step or raises a fatal error.
void InitPackage();

// Opens packagePath into archiveFile, deny-write; header-corrupt on failure.
void OpenPackage();
