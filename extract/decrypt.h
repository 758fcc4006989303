// Traditional ZIP decryption: three keys driven by the plain bytes.
#pragma once

#include <stdint.h>

void InitKeys(const char* password);
void UpdateKeys(unsigned char plain);
unsigned char KeystreamByte();

// Decrypts `count` bytes in place, carrying the keys on.
void DecryptBlock(unsigned char* bytes, int32_t count);

// Reads the entry's 12-byte encryption header and tells whether the entered
// password fits the entry. False at once when no password was entered.
bool CheckEncryptionHeader();
