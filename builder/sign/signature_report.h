// The Authenticode signature of a signed package, as far as the check
// command reports it: who signed.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

// A certificate table entry's header: a 32-bit length, a 16-bit revision
// and a 16-bit type; the DER data follows.
enum { WIN_CERTIFICATE_HEADER = 8 };

struct SignatureSummary {
    bool readable = false;
    std::string signer;  // the signer certificate's subject, "CN=..., O=..."
    std::string why;     // when not readable: the reason
};

// Reads the certificate table entry (WIN_CERTIFICATE and its PKCS#7
// SignedData) as it lies in the file.
SignatureSummary ReadSignature(const std::vector<uint8_t>& certificateTable);
