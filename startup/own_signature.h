// A signed package checks its own Authenticode signature before it shows
// anything.
#pragma once

// Returns when the package carries no certificate table, when the system
// cannot judge signatures, or when the signature holds but for what only the
// system decides (trust in its root, expiry); raises the damaged-package
// error when the package was changed after signing.
void VerifyOwnSignature();
