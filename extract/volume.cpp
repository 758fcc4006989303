/*
 * Finds which disk of a spanned set is in the drive and opens that disk's volume file. Each disk
 * is known by its volume label: "PKBACK#", a space or dot, then the disk number. SwitchVolume
 * closes the current volume first. It then keeps asking for disk `wanted` on the package's drive
 * until the label agrees or the user ignores the mismatch. Last, it opens the volume file named
 * after the package path.
 */
#include "extract/volume.h"

#include <windows.h>

#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

enum { VOLUME_LABEL_SIZE = 32, NO_VOLUME_NUMBER = 0xFFFF };

static const char labelPrefix[] = "PKBACK#";

uint16_t ReadVolumeNumber(const char* drive) {
    // GetVolumeInformationA wants a root folder with its backslash, so "A:" becomes "A:\".
    char root[4] = {drive[0], ':', '\\', '\0'};
    char label[VOLUME_LABEL_SIZE] = {};
    if (!GetVolumeInformationA(root, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0)) {
        return NO_VOLUME_NUMBER;
    }
    // The forced terminator bounds every scan below, even when the label fills the buffer.
    label[VOLUME_LABEL_SIZE - 1] = '\0';
    // A label shorter than the seven prefix characters fails at its terminator.
    for (int i = 0; i < 7; ++i) {
        if (label[i] != labelPrefix[i]) {
            return NO_VOLUME_NUMBER;
        }
    }
    const char* scan = label;
    // For "PKBACK# 003" this stops at the space; the next loop skips to '0', and the digits then
    // give 3.
    while (*scan != '\0' && *scan != '.' && *scan != ' ') {
        ++scan;
    }
    if (*scan == '\0') {
        return NO_VOLUME_NUMBER;  // a separator is required
    }
    while (*scan != '\0' && (*scan < '0' || *scan > '9')) {
        ++scan;
    }
    if (*scan == '\0') {
        return NO_VOLUME_NUMBER;  // a separator with no number after it
    }
    // Digits are read up to the first non-digit, and the sum is cut to its low 16 bits on return.
    uint32_t value = 0;
    while (*scan >= '0' && *scan <= '9') {
        value = value * 10 + static_cast<uint32_t>(*scan - '0');
        ++scan;
    }
    return static_cast<uint16_t>(value);
}

// The volume file: the package's path with its extension replaced, or
// appended when the path has no "." at all.
static void FormVolumeName(char* name, int exeNaming) {
    lstrcpyA(name, packagePath);
    // The last '.' anywhere in the path counts, so "SETUP.EXE" becomes "SETUP.ZIP" or stays
    // "SETUP.EXE".
    char* dot = nullptr;
    for (char* scan = name; *scan != '\0'; ++scan) {
        if (*scan == '.') {
            dot = scan;
        }
    }
    if (dot == nullptr) {
        dot = name + lstrlenA(name);
    }
    // room is what the buffer has left from the dot, so lstrcpynA cuts the extension rather than
    // writing past the buffer.
    int room = PATH_BUFFER_SIZE - static_cast<int>(dot - name);
    lstrcpynA(dot, exeNaming ? ".EXE" : ".ZIP", room);
}

void SwitchVolume(uint16_t wanted, int exeNaming) {
    // The old volume is closed before any prompt and marked as none, by the state's rule for no
    // open file.
    if (extractState.archiveFile != HFILE_ERROR) {
        _lclose(extractState.archiveFile);
        extractState.archiveFile = HFILE_ERROR;
    }
    // Volumes are looked for on the drive letter the package path starts with.
    char drive[3] = {packagePath[0], ':', '\0'};
    for (;;) {
        uint16_t found = ReadVolumeNumber(drive);
        // Abort ends the run, Ignore takes the disk as the wanted one without a label, and Retry
        // reads the label again.
        while (found == NO_VOLUME_NUMBER) {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_WRONG_LABEL), wanted);
            int answer = ShowMessageBox(mainWindow, messageBuffer, programTitle,
                                        MB_ABORTRETRYIGNORE | MB_ICONQUESTION, IDABORT);
            if (answer == IDABORT) {
                RaiseUserAbort();
            }
            if (answer == IDIGNORE) {
                found = wanted;  // accepted without a valid label
            } else {
                found = ReadVolumeNumber(drive);
            }
        }
        // The number found is kept even when it is the wrong disk; ReadSignature asks for
        // volumeNumber + 1 at a volume's end.
        extractState.volumeNumber = found;
        if (found == wanted) {
            break;
        }
        // Disk 0 is asked for with the last-disk message.
        if (wanted == 0) {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_INSERT_LAST_DISK), drive);
        } else {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_INSERT_DISK), wanted, drive);
        }
        // OK loops back to read the label of the disk now inserted; Cancel ends the run.
        if (!AskOkCancel(messageBuffer)) {
            RaiseUserAbort();
        }
    }
    char volumeName[PATH_BUFFER_SIZE];
    FormVolumeName(volumeName, exeNaming);
    // The volume is opened for reading with writers shut out; a volume file that will not open
    // ends the run as a corrupt header.
    extractState.archiveFile = _lopen(volumeName, OF_READ | OF_SHARE_DENY_WRITE);
    if (extractState.archiveFile == HFILE_ERROR) {
        RaiseHeaderCorrupt();
    }
}
