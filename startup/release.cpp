/*
 * Frees every buffer and closes both files. Each helper resets its handle to nullptr or
 * HFILE_ERROR afterwards, so a repeated call skips what is already released.
 */
#include "startup/release.h"

#include <windows.h>

#include "extract/inflate.h"
#include "extract/state.h"

static void FreeBuffer(unsigned char** buffer) {
    if (*buffer != nullptr) {
        LocalFree(*buffer);
        *buffer = nullptr;
    }
}

// HFILE_ERROR marks a file that is not open, the same value a failed _lopen leaves.
static void CloseFile(HFILE* file) {
    if (*file != HFILE_ERROR) {
        _lclose(*file);
        *file = HFILE_ERROR;
    }
}

void ReleaseBuffers() {
    ReleaseInflate();
    FreeBuffer(&InflateWindow);
    FreeBuffer(&archiveInput.buffer);
    FreeBuffer(&outputSink.buffer);
    CloseFile(&extractState.archiveFile);
    CloseFile(&extractState.outputFile);
}
