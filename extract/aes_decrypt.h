// AES-encrypted entries (format/zip_aes.h): the extra record judged before
// anything is made for the entry, the password checked by the verifier, the
// data decrypted block by block as it is read, and the authentication code
// checked at the entry's end, before the file is stamped and named.
#pragma once

#include <stdint.h>

// Reads the local extra field of an entry with method ZIP_METHOD_AES (the
// file at its first byte) and keeps what is wrong with its AES record; the
// file is left behind the field.
void ReadAesExtraField();

// Refuses the entry in progress, naming it, when its AES record is wrong or
// its method is one the extractor cannot unzip; nothing has been made for it.
void JudgeEntryMethod();

// Reads the salt and the verifier and tells whether the entered password
// fits the entry (false at once without one). On true the entry's method is
// the inner one, its compressed size counts only the encrypted bytes, and
// the cipher is ready for them. A clear message and the fatal exit where
// the system lacks the cryptography.
bool CheckAesHeader();

// Authenticates, then decrypts, `count` bytes of the entry's data in place.
void DecryptAesBlock(unsigned char* bytes, int32_t count);

// At the end of the entry's data: reads the stored authentication code and
// compares it; a mismatch is the fatal damaged-file error.
void CheckAuthenticationCode();

// False when an AE-2 entry's CRC-32 is 0: its authentication code vouches
// for it alone.
bool AesCrcStored();

// Wipes the keys and ends the cipher: after each entry and on an unwind.
void ForgetAesKeys();
