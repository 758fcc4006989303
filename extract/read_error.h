// The walker's read errors.
#pragma once

// Read-error codes of the walker (RaiseReadError).
enum WalkerReadError {
    READ_ERROR_NAME = 1,
    READ_ERROR_LOCAL_AFTER_SWITCH = 3,
    READ_ERROR_LOCAL = 4,
    READ_ERROR_CENTRAL = 6,
    READ_ERROR_END = 7,
    READ_ERROR_SIGNATURE_AFTER_SWITCH = 8,
    READ_ERROR_SIGNATURE = 9,
    READ_ERROR_EXTRA = 10,       // an AES entry's extra field
    READ_ERROR_AES_HEADER = 15,  // an AES entry's salt and password verifier
};

// String 36 naming the package, " <code>", then the fatal error.
[[noreturn]] void RaiseReadError(int code);
