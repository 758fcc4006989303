// Signing a finished package with Authenticode through osslsigncode.
#pragma once

#include <time.h>

#include <optional>
#include <string>

// Signs the package at unsignedPath (SHA-256, the certificate file and its
// private key, both PEM or DER) into signedPath. Throws Refusal with the
// reason, osslsigncode's own words included, when osslsigncode is missing
// or fails; signedPath may then hold a partial file, which the caller removes.
// A signing time (seconds since 1970) replaces the clock's, so that the same
// inputs give the same signed package.
void SignPackage(const std::string& unsignedPath, const std::string& signedPath, const std::string& certificate,
                 const std::string& key, std::optional<time_t> signingTime);
