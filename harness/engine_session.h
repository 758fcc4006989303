// The extraction engine driven in-process as start-up and the Unzip button
// drive it: the process records as start-up leaves them, InitPackage on a
// package file, then RunExtraction. Shared by the Windows tests and the
// native build (tests/native, bench/native).
#pragma once

#include <stdint.h>

#include <string>

namespace engine_session {

// Engine state as start-up leaves it, without a package open: buffers and
// files of an earlier package released, text buffers and cursors there, no
// password, no owner window.
void ResetEngine();

// InitPackage on `windowsPath` as a package whose archive starts at
// `archiveOffset`, with no self-check, no command block and no end-record
// check. Returns the abort code (0 when it opened).
int OpenPackage(const std::string& windowsPath, uint32_t archiveOffset = 0, uint32_t totalSize = 0);

// The Unzip button's part: the folder and the overwrite setting, counters at
// 0, RunExtraction. Returns its result.
int RunEngine(const std::string& folder, int overwrite);

// Sets the password the dialog would have taken; empty: none entered.
void EnterPassword(const std::string& password);

}  // namespace engine_session
