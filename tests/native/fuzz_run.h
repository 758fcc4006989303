// One archive of any bytes through the engine, the way the fuzzer runs it:
// the bytes are a package's whole archive (archive offset 0, no self-check),
// the unzip-to folder C:\out holds an older file keep.txt, the overwrite
// setting is 1, a password is entered, and every box takes its default.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "harness/win32/layer.h"

namespace fuzz_run {

// The password the seed corpus encrypts with.
extern const char kPassword[];

// Runs the bytes in a fresh folder `sandbox` (a Unix path, made anew; it is
// drive C:) and checks what every run must keep to, whatever it was given:
// no change outside C:\out, no file written in place over one that existed
// (an existing file is only ever replaced whole), no temporary file left,
// every file and search closed, one error box for a failed run and none for
// a complete one. Returns the faults found, one a line; empty when none.
std::string RunArchive(const std::string& sandbox, const uint8_t* data, size_t size);

// The rules for the changes a run made: each lies inside `folder` (a full
// Windows path) or is the folder itself; no file that exists, either one of
// `existingFiles` or one made earlier, is opened for writing in place, only
// replaced whole; every temporary file is gone again. Returns the faults,
// one a line.
std::string CheckChanges(const std::vector<layer::Change>& changes, const std::string& folder,
                         const std::vector<std::string>& existingFiles);

// Removes a folder and everything in it.
void RemoveTree(const std::string& unixPath);

}  // namespace fuzz_run
