// The Authenticode signature of a signed package judged as Windows judges it,
// with OpenSSL: the digest recomputed over the file, the signature over it,
// the signer's chain as far as the package holds it, and an RFC 3161
// timestamp. Whether Windows trusts the chain's root is the system's business
// and no fault here.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

class InputFile;
struct PeImage;

struct SignatureVerdict {
    std::string digest;  // "SHA-256 matches the file", or the reason it does not
    std::string chain;   // the signer's chain, signer first, and how it ends
    std::string timestamp;  // its time and authority, or "none"
    std::vector<std::string> failures;  // what makes the signature invalid for Windows
    std::vector<std::string> warnings;  // valid, but Windows may still not take it
};

// `table` is the certificate table as it lies in the file (WIN_CERTIFICATE
// and its PKCS#7 SignedData), `image` the file's PE headers.
SignatureVerdict VerifySignature(const InputFile& file, const PeImage& image, const std::vector<uint8_t>& table);
