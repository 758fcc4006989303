/*
 * Reads the command block, which lies between its header offset and the archive, and checks that
 * each string ends inside it within its place's room. It then copies the strings into the unzip
 * folder, start-up message, title and info buffers; with SFX_RUN_AFTER the bytes after them are
 * kept as the run-after record.
 */
#include "startup/command_block.h"

#include <windows.h>

#include "extract/state.h"
#include "extract/volume.h"
#include "startup/abort.h"
#include "startup/header.h"
#include "startup/state.h"

// The longest text each string's place holds; the skipped string has none.
static const int placeSizes[COMMAND_STRING_COUNT] = {
    COMMAND_FOLDER_MAX, COMMAND_BLOCK_MAX, COMMAND_STARTUP_MESSAGE_MAX, COMMAND_TITLE_MAX,
    COMMAND_INFO_MAX,
};

void ReadCommandBlock() {
    // An offset of 0 means the package has no command block.
    if (sfxHeader.commandBlockOffset == 0) {
        return;
    }
    uint32_t offset = sfxHeader.commandBlockOffset;
    // Unsigned: when the archive lies before the block this wraps to a huge value, which the next
    // check catches because it compares the offsets first.
    uint32_t length = sfxHeader.archiveOffset - offset;
    bool runAfter = (sfxHeader.flags & SFX_RUN_AFTER) != 0;
    uint32_t longest = runAfter ? COMMAND_BLOCK_MAX + RUN_RECORD_MAX : COMMAND_BLOCK_MAX;
    // A block the builder never writes is refused rather than read past.
    if (sfxHeader.archiveOffset < offset || length > longest || offset > 0x7FFFFFFFu) {
        RaiseHeaderCorrupt();
    }
    if (extractState.spanned) {
        SwitchVolume(1, TRUE);
    }
    if (_llseek(extractState.archiveFile, static_cast<LONG>(offset), FILE_BEGIN) != static_cast<LONG>(offset)) {
        RaiseHeaderCorrupt();
    }
    char block[COMMAND_BLOCK_MAX + RUN_RECORD_MAX];
    if (_lread(extractState.archiveFile, block, length) != length) {
        RaiseHeaderCorrupt();
    }

    const char* strings[COMMAND_STRING_COUNT];
    uint32_t at = 0;
    for (int n = 0; n < COMMAND_STRING_COUNT; ++n) {
        strings[n] = block + at;
        uint32_t start = at;
        while (at < length && block[at] != '\0') {
            ++at;
        }
        // Each string must end inside the block: a 5-byte block "ab\0cd" fails when the second
        // string reaches the end without its NUL.
        if (at == length || static_cast<int>(at - start) > placeSizes[n]) {
            RaiseHeaderCorrupt();
        }
        ++at;
    }
    if (runAfter) {
        // The strings alone must fit the plain block's room, and all that follows them is the
        // record.
        if (at > COMMAND_BLOCK_MAX || length - at > RUN_RECORD_MAX) {
            RaiseHeaderCorrupt();
        }
        // Judged by the run-after room (ReadRunAfterRecord).
        runAfterRecordSize = length - at;
        CopyMemory(runAfterRecord, block + at, runAfterRecordSize);
    }

    lstrcpyA(unzipFolder, strings[COMMAND_FOLDER]);
    if (strings[COMMAND_STARTUP_MESSAGE][0] != '\0') {
        // Without memory there is simply no start-up message.
        startupMessage = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, STARTUP_MESSAGE_SIZE));
        if (startupMessage != nullptr) {
            lstrcpyA(startupMessage, strings[COMMAND_STARTUP_MESSAGE]);
        }
    }
    if (sfxHeader.flags & SFX_CUSTOM_TITLE) {
        lstrcpyA(customTitle, strings[COMMAND_TITLE]);
    }
    lstrcpyA(infoText, strings[COMMAND_INFO]);
}
