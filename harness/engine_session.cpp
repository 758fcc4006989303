/*
 * Runs the extraction engine in-process for tests, in the order start-up and the Unzip button use.
 * ResetEngine puts the shared globals back to their start-up state. OpenPackage resets, fills the
 * SFX header for a bare package and runs InitPackage under an abort point. EnterPassword stands in
 * for the dialog, and RunEngine hands over the folder and the overwrite setting. Call OpenPackage
 * before EnterPassword, because the reset inside OpenPackage clears any password set earlier.
 */
#include "harness/engine_session.h"

#include <windows.h>

#include "extract/state.h"
#include "extract/walker.h"
#include "harness/abort_guard.h"
#include "resources/resource_store.h"
#include "startup/header.h"
#include "startup/package.h"
#include "startup/release.h"
#include "startup/state.h"
#include "ui/state.h"

namespace engine_session {

namespace {

// GHND gives zeroed memory. The locked pointer is kept for the life of the process; ResetEngine
// allocates again only while a global is still null.
char* AllocateText(int size) {
    return static_cast<char*>(GlobalLock(GlobalAlloc(GHND, size)));
}

// The password block, as the dialog keeps it.
char passwordBlock[256];

}  // namespace

// A repeated reset reuses the text buffers and cursors from the first one; it only releases the
// previous package's buffers and resources.
void ResetEngine() {
    ReleaseBuffers();
    ReleaseResourceStore();
    if (messageBuffer == nullptr) messageBuffer = AllocateText(MESSAGE_BUFFER_SIZE);
    if (customTitle == nullptr) customTitle = AllocateText(CUSTOM_TITLE_SIZE);
    if (infoText == nullptr) infoText = AllocateText(INFO_TEXT_SIZE);
    if (waitCursor == nullptr) waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    if (arrowCursor == nullptr) arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    mainWindow = nullptr;
    meterShown = 0;
    enteredPassword = nullptr;
    unzipFolder[0] = '\0';
    overwriteSetting = 0;
    extractState.volumeNumber = 1;
    extractState.entryEncrypted = 0;
}

// The zeroed CRC, command-block offset and end-record offset make InitPackage skip those steps. An
// abort in InitPackage comes back as the returned code instead of ending the test.
int OpenPackage(const std::string& windowsPath, uint32_t archiveOffset, uint32_t totalSize) {
    ResetEngine();
    lstrcpynA(packagePath, windowsPath.c_str(), PATH_BUFFER_SIZE);
    sfxHeader.stubCrc = 0;
    sfxHeader.archiveOffset = archiveOffset;
    sfxHeader.commandBlockOffset = 0;
    sfxHeader.endRecordOffset = 0;
    sfxHeader.totalSize = totalSize;
    sfxHeader.flags = 0;
    return RunUnderAbortPoint([] { InitPackage(); });
}

// The counters start at zero, so a second RunEngine on the same package does not add to the first
// run's totals.
int RunEngine(const std::string& folder, int overwrite) {
    lstrcpynA(unzipFolder, folder.c_str(), PATH_BUFFER_SIZE);
    overwriteSetting = overwrite;
    extractState.filesExtracted = 0;
    extractState.bytesDone = 0;
    extractState.bytesAtLastStep = 0;
    return RunExtraction();
}

void EnterPassword(const std::string& password) {
    if (password.empty()) {
        enteredPassword = nullptr;
        return;
    }
    // A longer password is cut to 255 bytes plus the terminator.
    lstrcpynA(passwordBlock, password.c_str(), sizeof passwordBlock);
    enteredPassword = passwordBlock;
}

}  // namespace engine_session
