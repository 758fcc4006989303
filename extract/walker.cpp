#include "extract/walker.h"

#include <windows.h>

#include "extract/central_entry.h"
#include "extract/end_record.h"
#include "extract/known_folders.h"
#include "extract/local_entry.h"
#include "extract/output.h"
#include "extract/path_ops.h"
#include "extract/read_error.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/volume.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/header.h"
#include "startup/state.h"
#include "ui/pump.h"
#include "ui/status_text.h"

static bool IsSignature(const unsigned char* bytes, ZipSignature which) {
    const unsigned char* signature = zipSignatures[which];
    return bytes[0] == signature[0] && bytes[1] == signature[1] && bytes[2] == signature[2] &&
           bytes[3] == signature[3];
}

// The next 4 bytes; in a spanned set a volume's end moves on to the next
// disk, dropping the bytes of a signature cut by it.
static void ReadSignature(unsigned char* bytes) {
    if (ReadRecord(bytes, 4)) {
        return;
    }
    if (!extractState.spanned) {
        RaiseReadError(READ_ERROR_SIGNATURE);
    }
    SwitchVolume(static_cast<uint16_t>(extractState.volumeNumber + 1), extractState.allVolumesExe);
    if (!ReadRecord(bytes, 4)) {
        RaiseReadError(READ_ERROR_SIGNATURE_AFTER_SWITCH);
    }
}

void WalkArchive() {
    for (;;) {
        unsigned char bytes[4];
        ReadSignature(bytes);
        if (IsSignature(bytes, SIGNATURE_LOCAL)) {
            ReadLocalEntry();
        } else if (IsSignature(bytes, SIGNATURE_CENTRAL)) {
            if (extractState.spanned) {
                return;  // the walk of a spanned set ends at its central directory
            }
            SkipCentralEntry();
        } else if (IsSignature(bytes, SIGNATURE_END)) {
            ReadEndRecord();
            return;
        } else if (IsSignature(bytes, SIGNATURE_SINGLE_SPAN)) {
            // The marker of a spanned archive that fitted on one disk.
        } else if (!extractState.spanned) {
            // Unknown bytes, or the spanning marker, have no place in a single archive.
            RaiseFatalError(GetString(STRING_INVALID_HEADER));
        }
        // A spanned set steps over unknown bytes 4 at a time.
    }
}

int RunExtraction() {
    extractState.extracting = 1;
    extractState.driveTested = 0;
    extractState.localEntries = 0;
    ForgetKnownFolders();
    StartPolling();
    AbortPoint point;
    int result;
    SetAbortPoint(point, result);
    if (result == ABORT_NONE) {
        SetCursor(waitCursor);
        // A doubled separator in the folder would name each target in a
        // second spelling, and the temporary file beside it in a third.
        CollapseSeparators(unzipFolder);
        if (extractState.spanned) {
            SwitchVolume(1, extractState.allVolumesExe);
        }
        // Disk 1's ".ZIP" volume holds the archive from its first byte.
        if (!extractState.spanned || extractState.allVolumesExe) {
            LONG offset = static_cast<LONG>(sfxHeader.archiveOffset);
            if (offset < 0 || _llseek(extractState.archiveFile, offset, FILE_BEGIN) != offset) {
                RaiseFatalError(GetString(STRING_IO_ERROR));
            }
        }
        WalkArchive();
    } else {
        AbandonOutputFile();
    }
    LeaveAbortPoint(&point);
    ForgetKnownFolders();
    // The last entry's name stands in the status line, as after every entry.
    FlushHeldStatusText();
    SetCursor(arrowCursor);
    extractState.extracting = 0;
    return result;
}
