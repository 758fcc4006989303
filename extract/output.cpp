#include "extract/output.h"

#include <windows.h>

#include "extract/aes_decrypt.h"
#include "extract/crc32.h"
#include "extract/data_descriptor.h"
#include "extract/file_time.h"
#include "extract/inflate.h"
#include "extract/input.h"
#include "extract/path_ops.h"
#include "extract/progress.h"
#include "extract/state.h"
#include "extract/target_path.h"
#include "extract/unsafe_name.h"
#include "extract/written_files.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "ui/pump.h"
#include "ui/state.h"
#include "ui/status_text.h"

enum {
    METER_STEP = 65536,
    TEMPORARY_FOLDER_LIMIT = MAX_PATH - 14,  // what GetTempFileName takes, in characters
};

// The name of a temporary file starts so; the system adds a number and ".tmp".
static const char temporaryPrefix[] = "vlx";

bool PlaceOutput(const unsigned char* bytes, uint32_t count) {
    bool kept = true;
    if (count > outputSink.room) {
        count = outputSink.room;
        kept = false;
        outputSink.overflowed = 1;
    }
    outputSink.room -= count;
    while (count > 0) {
        // A busy queue is looked at after every small block, as a person
        // working the dialog expects; a quiet one only now and then.
        int32_t block = QueueIsBusy() ? DATA_BLOCK_SIZE : LARGE_BLOCK_SIZE;
        if (outputSink.count >= block) {
            // A flush that was cut short by an unwind left a full buffer.
            FlushOutput();
        }
        uint32_t piece = static_cast<uint32_t>(block - outputSink.count);
        if (piece > count) {
            piece = count;
        }
        CopyMemory(outputSink.writePosition, bytes, piece);
        outputSink.writePosition += piece;
        outputSink.count += piece;
        bytes += piece;
        count -= piece;
        if (outputSink.count == block) {
            FlushOutput();
        }
    }
    return kept;
}

// Counts the flush towards the meter step by step, so that it moves at the
// same marks as when every step was written alone.
static void CountProgress(int32_t count) {
    for (int32_t step = 0; step < count; step += DATA_BLOCK_SIZE) {
        int32_t left = count - step;
        extractState.bytesDone += static_cast<uint32_t>(left < DATA_BLOCK_SIZE ? left : DATA_BLOCK_SIZE);
        if (extractState.bytesDone >= extractState.bytesAtLastStep + METER_STEP) {
            extractState.bytesAtLastStep = extractState.bytesDone;
            // Setting a shown meter's position repaints it when that changes
            // what it shows; a second look for it would only ask Wine's
            // server again.
            if (meterShown) {
                SetMeterToProgress();
            } else {
                RepaintMeter();
            }
        }
    }
}

int FlushOutput() {
    if (MemoryMode) {
        // The caller's block takes the output contiguously.
        outputSink.count = 0;
        return 0;
    }
    CountProgress(outputSink.count);
    UpdateCrc32(outputSink.buffer, outputSink.count);
    CheckWrite(static_cast<int32_t>(
        _lwrite(extractState.outputFile, reinterpret_cast<LPCCH>(outputSink.buffer), outputSink.count)));
    outputSink.writePosition = outputSink.buffer;
    outputSink.count = 0;
    return 0;
}

void FlushWholeSteps() {
    if (MemoryMode) {
        return;
    }
    int32_t whole = outputSink.count / DATA_BLOCK_SIZE * DATA_BLOCK_SIZE;
    if (whole == 0) {
        return;
    }
    int32_t rest = outputSink.count - whole;
    outputSink.count = whole;
    FlushOutput();
    MoveMemory(outputSink.buffer, outputSink.buffer + whole, static_cast<SIZE_T>(rest));
    outputSink.writePosition = outputSink.buffer + rest;
    outputSink.count = rest;
}

void CheckWrite(int32_t written) {
    if (written == HFILE_ERROR || written != outputSink.count) {
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_WRITE_ERROR),
                   extractState.outputName);
        RaiseFatalError(messageBuffer);
    }
    if (AbortQuestion()) {
        RaiseEndedByUser(ABORT_FAILED);
    }
}

[[noreturn]] static void RaiseCannotCreate() {
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_CANNOT_CREATE), extractState.outputName);
    RaiseFatalError(messageBuffer);
}

static UINT MakeTemporaryFile(const char* folder, char* temporary) {
    return GetTempFileNameA(folder, temporaryPrefix, 0, temporary);
}

static UINT MakeTemporaryFile(const WCHAR* folder, WCHAR* temporary) {
    static const WCHAR widePrefix[] = {'v', 'l', 'x', '\0'};
    return GetTempFileNameW(folder, widePrefix, 0, temporary);
}

// True when `name` is `folder`, then the prefix, then a number and ".tmp",
// with no separator after the folder: the name the system made, uncut.
template <typename Char>
static bool IsWholeTemporaryName(const Char* name, const Char* folder) {
    int folderLength = TextLength(folder);
    for (int i = 0; i < folderLength; ++i) {
        if (name[i] != folder[i]) {
            return false;
        }
    }
    const Char* file = name + folderLength;
    for (const char* p = temporaryPrefix; *p != '\0'; ++p, ++file) {
        if (*file != static_cast<Char>(*p)) {
            return false;
        }
    }
    static const char extension[] = ".tmp";  // in either case
    enum { EXTENSION_LENGTH = 4 };
    int length = TextLength(file);
    if (length <= EXTENSION_LENGTH) {
        return false;
    }
    for (int i = 0; i < length; ++i) {
        if (IsSeparator(file[i])) {
            return false;
        }
    }
    for (int i = 0; i < EXTENSION_LENGTH; ++i) {
        if ((file[length - EXTENSION_LENGTH + i] | 0x20) != extension[i]) {
            return false;
        }
    }
    return true;
}

// temporaryPath names the temporary file in either form: a UTF-16 one as the
// ANSI code page shows it.
static void NoteTemporary(const char*) {
}

static void NoteTemporary(const WCHAR* temporary) {
    ShowPath(temporary, extractState.temporaryPath, PATH_BUFFER_SIZE);
}

// Makes a new, empty file in the target's folder under a name that the system
// picks so that nothing there has it yet; false when none can be made. The
// system takes a folder of at most MAX_PATH - 14 characters; with a longer
// one it may hand back a name cut short, which could name another file.
template <typename Char>
static bool CreateTemporaryBeside(const Char* target, Char* temporary) {
    Char folder[PATH_BUFFER_SIZE];  // with its final separator
    int cut = static_cast<int>(BaseName(target) - target);
    if (cut == 0) {
        folder[0] = '.';
        folder[1] = '\\';
        folder[2] = '\0';
        cut = 2;
    } else {
        CopyText(folder, target, cut + 1);
    }
    // The folder is named without its separator, but for a root ("C:\").
    Char* separator = folder + cut - 1;
    bool root = cut == 1 || separator[-1] == ':';
    if (cut - (root ? 0 : 1) > TEMPORARY_FOLDER_LIMIT) {
        return false;
    }
    if (!root) {
        *separator = '\0';
    }
    UINT made = MakeTemporaryFile(folder, temporary);
    *separator = '\\';
    if (made == 0) {
        temporary[0] = '\0';
        return false;
    }
    // Recorded at once: every failure from here on deletes it.
    NoteTemporary(temporary);
    return IsWholeTemporaryName(temporary, folder);
}

// A new file, made only where nothing is: a dangling link that the system
// does not show is never followed to make a file outside the folder.
static HFILE CreateNewFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, OutputShareMode(), nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return static_cast<HFILE>(HandleToLong(file));
}

static HFILE CreateNewFile(const WCHAR* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, OutputShareMode(), nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return static_cast<HFILE>(HandleToLong(file));
}

// The temporary file that GetTempFileName made, opened for writing.
static HFILE OpenTemporary(const char* path) {
    DWORD share = OutputShareMode();
    if (share & FILE_SHARE_WRITE) {
        return _lcreat(path, 0);
    }
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return static_cast<HFILE>(HandleToLong(file));
}

static HFILE OpenTemporary(const WCHAR* path) {
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, OutputShareMode(), nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return static_cast<HFILE>(HandleToLong(file));
}

template <typename Char>
static void CreateOutputAt(const Char* target, Char* temporary) {
    // An AES entry's bytes take the entry's name only once its
    // authentication code has vouched for them.
    // A folder that the run's memory vouched for may have gone since it
    // was seen: a create that finds no folder is tried once more after the
    // folders were checked whole.
    if (!extractState.targetIsFile && !extractState.entryAes) {
        extractState.outputFile = CreateNewFile(target);
        if (extractState.outputFile == HFILE_ERROR && RecheckTargetFolders()) {
            extractState.outputFile = CreateNewFile(target);
        }
        if (extractState.outputFile == HFILE_ERROR && GetLastError() == ERROR_FILE_EXISTS &&
            !PathExists(target, nullptr)) {
            // Nothing showed there, yet something is: a link the system does
            // not show (a dangling one under Wine). outputName still holds
            // the stored name.
            RaiseUnsafeEntryName();
        }
        lstrcpyA(extractState.outputName, extractState.entryPath);
        if (extractState.outputFile == HFILE_ERROR) {
            RaiseCannotCreate();
        }
        NoteWrittenFile();
        return;
    }
    lstrcpyA(extractState.outputName, extractState.entryPath);
    // An existing file is replaced only by an entry that checks out.
    bool made = CreateTemporaryBeside(target, temporary);
    if (!made && temporary[0] == '\0' && RecheckTargetFolders()) {
        made = CreateTemporaryBeside(target, temporary);
    }
    if (!made) {
        RaiseCannotCreate();
    }
    extractState.outputFile = OpenTemporary(temporary);
    if (extractState.outputFile == HFILE_ERROR) {
        RaiseCannotCreate();
    }
    NoteWrittenFile();
}

bool CreateMissingTarget() {
    if (extractState.entryEncrypted) {
        return false;
    }
    HFILE file = extractState.wideName ? CreateNewFile(extractState.wideTarget) : CreateNewFile(extractState.entryPath);
    if (file == HFILE_ERROR) {
        return false;
    }
    extractState.outputFile = file;
    extractState.targetIsFile = 0;
    lstrcpyA(extractState.outputName, extractState.entryPath);
    NoteWrittenFile();
    return true;
}

void CreateOutputFile() {
    if (extractState.outputFile != HFILE_ERROR) {
        return;  // made before the target was looked at
    }
    if (extractState.wideName) {
        CreateOutputAt(extractState.wideTarget, extractState.wideTemporary);
    } else {
        CreateOutputAt(extractState.entryPath, extractState.temporaryPath);
    }
}

// True when the temporary file is gone. A folder may refuse deletions while
// the system reports success (Wine under an append-only folder): only a
// second look tells.
static bool DeleteTemporary() {
    if (extractState.wideName) {
        DeleteFileW(extractState.wideTemporary);
        return !PathExists(extractState.wideTemporary, nullptr);
    }
    DeleteFileA(extractState.temporaryPath);
    return !PathExists(extractState.temporaryPath, nullptr);
}

// The entry checked out: its temporary file, stamped and closed, takes the
// existing target's place. A file shorter than its header says does not, nor
// an empty file that a streaming writer's header describes; in a spanned set
// the descriptor may lie on the next disk and is not read.
static void ReplaceTarget() {
    if (extractState.temporaryPath[0] == '\0') {
        return;
    }
    if (outputSink.room != 0) {
        RaiseFatalError(GetString(STRING_INVALID_HEADER));
    }
    if ((extractState.header.flags & ZIP_FLAG_DESCRIPTOR) && !extractState.spanned && !DescriptorAgrees()) {
        RaiseFatalError(GetString(STRING_INVALID_HEADER));
    }
    // Where no file was, none is replaced: one that came meanwhile stays.
    DWORD replace = extractState.targetIsFile ? MOVEFILE_REPLACE_EXISTING : 0;
    bool moved = extractState.wideName
                     ? MoveFileExW(extractState.wideTemporary, extractState.wideTarget, replace)
                     : MoveFileExA(extractState.temporaryPath, extractState.entryPath, replace);
    if (!moved) {
        if (!DeleteTemporary()) {
            // The entry's data stays in the temporary file: the message names it.
            lstrcpyA(extractState.outputName, extractState.temporaryPath);
        }
        extractState.temporaryPath[0] = '\0';
        RaiseCannotCreate();
    }
    extractState.temporaryPath[0] = '\0';
}

void AbandonOutputFile() {
    ForgetAesKeys();
    if (extractState.outputFile != HFILE_ERROR) {
        _lclose(extractState.outputFile);
        extractState.outputFile = HFILE_ERROR;
    }
    if (extractState.temporaryPath[0] != '\0') {
        DeleteTemporary();
        extractState.temporaryPath[0] = '\0';
    }
}

// The stored data, block by block: exactly the bytes NextByte would deliver.
static void CopyStored() {
    while (archiveInput.available > 0 || RefillInput() > 0) {
        PlaceOutput(archiveInput.readPosition, static_cast<uint32_t>(archiveInput.available));
        archiveInput.readPosition += archiveInput.available;
        archiveInput.available = 0;
    }
    FlushWholeSteps();
}

void ExtractEntry() {
    LocalHeader& header = extractState.header;
    Crc32Register = 0xFFFFFFFFu;
    archiveInput.available = 0;
    outputSink.count = 0;
    outputSink.writePosition = outputSink.buffer;
    // Never more output than the header announces: a few hundred bytes of
    // deflate cannot fill a disk.
    outputSink.room = header.uncompressedSize;
    outputSink.overflowed = 0;
    CreateOutputFile();
    if (header.compressedLeft != 0) {
        switch (header.method) {
            case ZIP_METHOD_STORED:
                ShowStatusText();
                CopyStored();
                break;
            case ZIP_METHOD_DEFLATED:
                ShowStatusText();
                InflateStream();
                // A decoder that stopped early leaves data the walker must not meet.
                ReadRestOfData();
                break;
            default:
                RaiseFatalError(GetString(STRING_UNSUPPORTED_METHOD));
        }
    }
    if (extractState.entryAes) {
        CheckAuthenticationCode();
    }
    ++extractState.filesExtracted;
    if (outputSink.count > 0) {
        UpdateCrc32(outputSink.buffer, outputSink.count);
        CheckWrite(static_cast<int32_t>(_lwrite(extractState.outputFile,
                                                reinterpret_cast<LPCCH>(outputSink.buffer),
                                                outputSink.count)));
    }
    SetOutputFileTime();
    _lclose(extractState.outputFile);
    extractState.outputFile = HFILE_ERROR;
    Crc32Register = ~Crc32Register;
    if (Crc32Register != header.crc32 && AesCrcStored()) {
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_BAD_CRC),
                   extractState.outputName, Crc32Register, header.crc32);
        RaiseFatalError(messageBuffer);
    }
    if (outputSink.overflowed) {
        // More than the header announced: the file holds only part of it.
        RaiseFatalError(GetString(STRING_INVALID_HEADER));
    }
    if (IsProgramEntry()) {
        NoteProgramCrc(Crc32Register);
    }
    ReplaceTarget();
}
