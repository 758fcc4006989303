// libFuzzer: any bytes as the archive of a package, extracted in a fresh
// folder; a run that breaks a rule of fuzz_run.h counts as a crash.
//
//   fuzz_extract -seed=1 -max_total_time=600 CORPUS tests/fixtures/fuzz
//
// (scripts/fuzz does that). VELLOX_FUZZ_SCRATCH names the folder the runs
// use; by default one in the temporary folder.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "fuzz_run.h"

static std::string Sandbox() {
    static std::string sandbox;
    if (sandbox.empty()) {
        const char* chosen = getenv("VELLOX_FUZZ_SCRATCH");
        sandbox = chosen != nullptr ? chosen : "/tmp/vellox-fuzz-" + std::to_string(getpid());
    }
    return sandbox;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string faults = fuzz_run::RunArchive(Sandbox(), data, size);
    if (!faults.empty()) {
        fprintf(stderr, "fuzz_extract: the run broke a rule:\n%s", faults.c_str());
        abort();
    }
    fuzz_run::RemoveTree(Sandbox());
    return 0;
}
