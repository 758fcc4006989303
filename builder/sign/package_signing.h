// Signing a finished package with Authenticode through osslsigncode, from a
// key wherever the packager keeps it, and timestamping the signature.
#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <vector>

enum class SigningKeyKind { None, PemPair, Pkcs12, Pkcs11 };

struct SigningOptions {
    SigningKeyKind kind = SigningKeyKind::None;
    std::string certificate;  // PEM pair and PKCS#11: the certificate file (the chain may follow)
    std::string key;          // PEM pair: the key file; PKCS#11: the key's URI
    std::string pkcs12;       // the PKCS#12 file
    std::string pkcs11Module;  // the PKCS#11 module (a shared library)
    // Where the password (of the key, the PKCS#12 file or the token) comes
    // from; both empty: none is given.
    std::string passwordFile, passwordEnv;
    std::vector<std::string> timestampUrls;  // RFC 3161 authorities, tried in order
};

// Signs the package at unsignedPath (SHA-256) into signedPath, then, when
// authorities are named, adds an RFC 3161 timestamp from the first that
// answers. The password reaches osslsigncode on its standard input, never
// on its command line. Throws Refusal with the reason, osslsigncode's own
// words included, when osslsigncode is missing or fails; signedPath may then
// hold a partial file, which the caller removes. A signing time (seconds
// since 1970) replaces the clock's, so that the same inputs give the same
// signed package (a timestamp is the authority's own time).
void SignPackage(const std::string& unsignedPath, const std::string& signedPath, const SigningOptions& signing,
                 std::optional<time_t> signingTime);
