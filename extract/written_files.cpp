/*
 * Records, in one growing UTF-16 block, each folder and file that the run creates, when
 * listWrittenFiles is set. Each record is a kind unit, the path and its terminator, and one more
 * zero unit closes the block. A folder is opened and held as soon as it is listed, with its handle
 * kept against its offset in the block. It is refused outright when it turns out to be a link. The
 * program's entry also has its target path, size and CRC kept for WrittenProgram.
 * ForgetWrittenFiles closes every held handle and frees both blocks.
 */
#include "extract/written_files.h"

#include "extract/path_ops.h"
#include "extract/state.h"
#include "extract/unsafe_name.h"
#include "startup/format.h"
#include "startup/state.h"
#include "ui/message_box.h"

int listWrittenFiles;
// writtenListIncomplete is set when a path could not be listed or a folder could not be held.
int writtenListIncomplete;
// A zero-based index among the local entries; IsProgramEntry subtracts one from localEntries
// because that count includes the entry in progress.
int programEntry = -1;

// The program's target as created, and what its entry says of it.
static WCHAR programPath[PATH_BUFFER_SIZE];
static uint32_t programSize;
static uint32_t programCrc;

// The held folders: each list entry's place in the list and its handle.
struct HeldFolder {
    int at;
    HANDLE handle;
};
static HeldFolder* held;
static int heldCount;
static int heldSize;

// One block of UTF-16 units, grown by doubling.
static WCHAR* list;
static int listUsed;  // units, not counting the list's final terminator
static int listSize;  // units

enum { FIRST_LIST_SIZE = 4096 };

// The +1 keeps room for the block's final terminator. From 4096 units, 4090 used plus 10 wanted
// needs 4101, so the size doubles once to 8192. On failure the old block stays as it was.
static bool MakeRoom(int units) {
    if (listUsed + units + 1 <= listSize) {
        return true;
    }
    int size = listSize == 0 ? FIRST_LIST_SIZE : listSize;
    while (listUsed + units + 1 > size) {
        size *= 2;
    }
    // LMEM_ZEROINIT leaves the unused tail zero.
    WCHAR* grown = static_cast<WCHAR*>(LocalAlloc(LMEM_ZEROINIT, size * sizeof(WCHAR)));
    if (grown == nullptr) {
        writtenListIncomplete = 1;
        return false;
    }
    if (list != nullptr) {
        CopyMemory(grown, list, listUsed * sizeof(WCHAR));
        LocalFree(list);
    }
    list = grown;
    listSize = size;
    return true;
}

static void Note(WCHAR kind, const WCHAR* path) {
    int length = lstrlenW(path);
    // length + 2 covers the kind unit and the path's terminator.
    if (!listWrittenFiles || !MakeRoom(length + 2)) {
        return;
    }
    list[listUsed++] = kind;
    CopyMemory(list + listUsed, path, (length + 1) * sizeof(WCHAR));
    listUsed += length + 1;
    list[listUsed] = 0;
}

static void NoteAnsi(WCHAR kind, const char* path) {
    if (!listWrittenFiles) {
        return;
    }
    WCHAR wide[PATH_BUFFER_SIZE];
    // A path the ANSI code page cannot turn into UTF-16 goes unlisted and marks the list
    // incomplete.
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, PATH_BUFFER_SIZE) == 0) {
        writtenListIncomplete = 1;
        return;
    }
    Note(kind, wide);
}

bool IsProgramEntry() {
    return listWrittenFiles && programEntry >= 0 && extractState.localEntries - 1 == programEntry;
}

DWORD OutputShareMode() {
    return IsProgramEntry() ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;
}

void NoteWrittenFile() {
    if (extractState.wideName) {
        Note(WRITTEN_FILE, extractState.wideTarget);
    } else {
        NoteAnsi(WRITTEN_FILE, extractState.entryPath);
    }
    if (installLog != nullptr) {
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, "Writing %s", extractState.entryPath);
        WriteLogLine(messageBuffer);
    }
    // When the path cannot be converted it is left empty, so WrittenProgram later returns nullptr.
    if (IsProgramEntry()) {
        programPath[0] = 0;
        if (extractState.wideName) {
            lstrcpynW(programPath, extractState.wideTarget, PATH_BUFFER_SIZE);
        } else if (MultiByteToWideChar(CP_ACP, 0, extractState.entryPath, -1, programPath, PATH_BUFFER_SIZE) == 0) {
            programPath[0] = 0;
        }
        programSize = extractState.header.uncompressedSize;
    }
}

void NoteProgramCrc(uint32_t crc) {
    programCrc = crc;
}

const WCHAR* WrittenProgram(uint32_t* size, uint32_t* crc) {
    *size = programSize;
    *crc = programCrc;
    // nullptr means no program target was noted.
    return programPath[0] != 0 ? programPath : nullptr;
}

// Opens the folder the run has just made, listed at `at`; a link or
// anything but a folder there is refused.
static void HoldFolder(int at) {
    // The path begins one unit past the kind unit.
    const WCHAR* path = list + at + 1;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than what it points to, and
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder. The share mode leaves out
    // FILE_SHARE_DELETE.
    HANDLE folder = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Held, it stays what the attributes say.
    DWORD attributes = 0;
    // The folder must be a directory and must not be a reparse point; either fault ends the run
    // with the unsafe-name message.
    if (folder == INVALID_HANDLE_VALUE || !PathAttributes(path, &attributes) ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != FILE_ATTRIBUTE_DIRECTORY) {
        if (folder != INVALID_HANDLE_VALUE) {
            CloseHandle(folder);
        }
        RaiseUnsafeEntryName();
    }
    if (heldCount == heldSize) {
        // The table starts at 256 entries and doubles.
        int size = heldSize == 0 ? FIRST_LIST_SIZE / 16 : 2 * heldSize;
        HeldFolder* grown = static_cast<HeldFolder*>(LocalAlloc(LMEM_ZEROINIT, size * sizeof(HeldFolder)));
        if (grown == nullptr) {
            // Not held, the folder could become a link: the clean-up deletes nothing.
            CloseHandle(folder);
            writtenListIncomplete = 1;
            return;
        }
        if (held != nullptr) {
            CopyMemory(grown, held, heldCount * sizeof(HeldFolder));
            LocalFree(held);
        }
        held = grown;
        heldSize = size;
    }
    // at is the kind unit's offset, the same pointer ReleaseFolder is given.
    held[heldCount].at = at;
    held[heldCount].handle = folder;
    ++heldCount;
}

void NoteCreatedFolder(const char* path) {
    int before = listUsed;
    NoteAnsi(WRITTEN_FOLDER, path);
    // An unchanged listUsed means listing is off or there was no room, so the folder is not held.
    if (listUsed != before) {
        HoldFolder(before);
    }
}

void NoteCreatedFolder(const WCHAR* path) {
    int before = listUsed;
    Note(WRITTEN_FOLDER, path);
    if (listUsed != before) {
        HoldFolder(before);
    }
}

// The closed handle is marked INVALID_HANDLE_VALUE, so ForgetWrittenFiles skips it.
void ReleaseFolder(const WCHAR* entry) {
    for (int i = 0; i < heldCount; ++i) {
        if (list + held[i].at == entry && held[i].handle != INVALID_HANDLE_VALUE) {
            CloseHandle(held[i].handle);
            held[i].handle = INVALID_HANDLE_VALUE;
        }
    }
}

const WCHAR* WrittenList() {
    return list;
}

const WCHAR* NextWritten(const WCHAR* entry) {
    // lstrlenW measures from the entry's start to its terminator, and one more unit steps past the
    // terminator.
    return entry + lstrlenW(entry) + 1;
}

void ForgetWrittenFiles() {
    for (int i = 0; i < heldCount; ++i) {
        if (held[i].handle != INVALID_HANDLE_VALUE) {
            CloseHandle(held[i].handle);
        }
    }
    if (held != nullptr) {
        LocalFree(held);
    }
    held = nullptr;
    heldCount = 0;
    heldSize = 0;
    // listWrittenFiles and programEntry are left as they are; only what was recorded is dropped.
    programPath[0] = 0;
    if (list != nullptr) {
        LocalFree(list);
    }
    list = nullptr;
    listUsed = 0;
    listSize = 0;
}
