// The two ways a command fails, and the exit codes that tell them apart.
#pragma once

#include <stdexcept>

enum ExitCode {
    EXIT_CODE_OK = 0,
    EXIT_CODE_REFUSED = 1,  // input refused, check failed, or a file could not be read or written
    EXIT_CODE_USAGE = 2,    // the command line does not say what to do
};

// Something the builder will not or cannot do with the given files.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line that cannot be carried out as written.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
