// The package's self-check.
#pragma once

#include <stdint.h>

// Proves the file's first `length` bytes against `expected`. Returns only
// when the check passes.
void VerifyStubCrc(uint32_t length, uint32_t expected, const unsigned char* magic);
