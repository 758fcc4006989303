// The package: opened, proved intact, its settings distributed.
#pragma once

#include <stdint.h>

// Opens and verifies the package, allocates the decoding buffers, unpacks the
// resources, asks for disk 1 of a spanned set, reads the command block and
// checks the end record. Completes every step or raises a fatal error.
void InitPackage();

// Opens packagePath into archiveFile, deny-write; header-corrupt on failure.
void OpenPackage();

// Proves the file's first `length` bytes against `expected`. Returns only
// when the check passes.
void VerifyStubCrc(uint32_t length, uint32_t expected, const unsigned char* magic);

// True when the file's own PE header states the entry point of SfxHeader.
bool CheckEntryPoint();

// Distributes the command block's strings into their buffers.
void ReadCommandBlock();
