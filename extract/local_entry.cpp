#include "extract/local_entry.h"

#include <windows.h>

#include "extract/aes_decrypt.h"
#include "extract/decrypt.h"
#include "extract/input.h"
#include "extract/output.h"
#include "extract/overwrite.h"
#include "extract/read_error.h"
#include "extract/records.h"
#include "extract/state.h"
#include "extract/target_path.h"
#include "extract/unsafe_name.h"
#include "extract/volume.h"
#include "resources/resource_store.h"
#include "startup/abort.h"

// The local header; in a spanned set a header cut by the end of a volume is
// read again, whole, from the next one.
static void ReadLocalHeader() {
    LocalHeader* header = &extractState.header;
    if (ReadRecord(header, sizeof *header)) {
        return;
    }
    if (!extractState.spanned) {
        RaiseReadError(READ_ERROR_LOCAL);
    }
    SwitchVolume(static_cast<uint16_t>(extractState.volumeNumber + 1), extractState.allVolumesExe);
    if (!ReadRecord(header, sizeof *header)) {
        RaiseReadError(READ_ERROR_LOCAL_AFTER_SWITCH);
    }
}

// Writes one file entry, unless the user keeps the existing file.
static void ExtractFileEntry() {
    const LocalHeader& header = extractState.header;
    JudgeEntryMethod();
    uint32_t encryptionHeader = extractState.entryEncrypted ? ZIP_ENCRYPTION_HEADER_SIZE : 0;
    if (header.method == ZIP_METHOD_DEFLATED && header.compressedLeft <= encryptionHeader) {
        // A deflate stream is never empty, not even behind an encryption
        // header: the sizes are in a data descriptor that is never read, or
        // the data is damaged. Nothing is made for it.
        RaiseFatalError(GetString(STRING_INVALID_HEADER));
    }
    JoinTargetPath();
    CreateTargetFolders();
    if (!ConfirmOverwrite()) {
        PassOverEntryData();
        return;
    }
    if (extractState.entryAes ? !CheckAesHeader() : extractState.entryEncrypted && !CheckEncryptionHeader()) {
        RaiseFatalError(GetString(enteredPassword == nullptr ? STRING_NO_PASSWORD : STRING_WRONG_PASSWORD));
    }
    ExtractEntry();
}

void ReadLocalEntry() {
    ReadLocalHeader();
    ++extractState.localEntries;
    const LocalHeader& header = extractState.header;
    extractState.entryEncrypted = (header.flags & ZIP_FLAG_ENCRYPTED) ? 1 : 0;
    extractState.checkByteFromTime = (header.flags & ZIP_FLAG_DESCRIPTOR) ? 1 : 0;
    // An AES entry is encrypted whatever its flags say.
    extractState.entryAes = header.method == ZIP_METHOD_AES ? 1 : 0;
    extractState.entryEncrypted |= extractState.entryAes;
    extractState.wideName = (header.flags & ZIP_FLAG_UTF8_NAME) ? 1 : 0;
    if (header.nameLength > ZIP_NAME_MAX) {
        RaiseFatalError(GetString(STRING_NAME_TOO_LONG));
    }
    ReadEntryName(header.nameLength, extractState.entryPath);
    if (extractState.entryAes) {
        ReadAesExtraField();
    } else {
        SkipBytes(header.extraLength);
    }
    lstrcpyA(extractState.outputName, extractState.entryPath);
    bool folderEntry = AcceptEntryName();
    if (folderEntry) {
        CreateTargetFolders();
        // Whatever data a folder entry carries is passed over.
        PassOverEntryData();
    } else {
        ExtractFileEntry();
    }
    if (header.flags & ZIP_FLAG_DESCRIPTOR) {
        SkipBytes(ZIP_DESCRIPTOR_RECORD_SIZE);
    }
}
