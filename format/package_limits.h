// The limits of what a package can carry, set by the extractor's fixed
// buffers; the builder refuses what the extractor could not hold, and the
// tests build their longest cases from the same numbers.
#pragma once

enum {
    ZIP_NAME_MAX = 200,   // bytes of a stored entry name: the extractor's name buffer
    PASSWORD_MAX = 254,   // characters of a password: the password field's buffer less its terminator
};
