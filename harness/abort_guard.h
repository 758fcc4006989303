// Runs engine code in a test under an abort point of the test's own, so that
// a fatal error or an abort comes back to the test as a code instead of
// ending the process.
#pragma once

#include "startup/abort.h"

// Runs `body`; returns ABORT_NONE, or the code of the abort that ended it.
template <class Body>
__attribute__((noinline)) int RunUnderAbortPoint(Body body) {
    AbortPoint point;
    int code;
    SetAbortPoint(point, code);
    if (code == ABORT_NONE) {
        body();
    }
    LeaveAbortPoint(&point);
    return code;
}
