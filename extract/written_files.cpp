#include "extract/written_files.h"

#include "extract/state.h"

int listWrittenFiles;
int writtenListIncomplete;

// One block of UTF-16 units, grown by doubling.
static WCHAR* list;
static int listUsed;  // units, not counting the list's final terminator
static int listSize;  // units

enum { FIRST_LIST_SIZE = 4096 };

static bool MakeRoom(int units) {
    if (listUsed + units + 1 <= listSize) {
        return true;
    }
    int size = listSize == 0 ? FIRST_LIST_SIZE : listSize;
    while (listUsed + units + 1 > size) {
        size *= 2;
    }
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
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, PATH_BUFFER_SIZE) == 0) {
        writtenListIncomplete = 1;
        return;
    }
    Note(kind, wide);
}

void NoteWrittenFile() {
    if (extractState.wideName) {
        Note(WRITTEN_FILE, extractState.wideTarget);
    } else {
        NoteAnsi(WRITTEN_FILE, extractState.entryPath);
    }
}

void NoteCreatedFolder(const char* path) {
    NoteAnsi(WRITTEN_FOLDER, path);
}

void NoteCreatedFolder(const WCHAR* path) {
    Note(WRITTEN_FOLDER, path);
}

const WCHAR* WrittenList() {
    return list;
}

const WCHAR* NextWritten(const WCHAR* entry) {
    return entry + lstrlenW(entry) + 1;
}

void ForgetWrittenFiles() {
    if (list != nullptr) {
        LocalFree(list);
    }
    list = nullptr;
    listUsed = 0;
    listSize = 0;
}
