/*
 * Turns a known-folder name at the start of the unzip-to folder into its path on this system. The
 * shell, or GetTempPathW, gives the path in UTF-16; AnsiFolderPath spells it in the ANSI code
 * page, falling back to the short name; and the rest of the unzip folder is appended. Any failure
 * ends the program with a message that names the folder.
 */
#include "startup/known_folder.h"

#include "startup/abort.h"
#include "startup/format.h"
#include "startup/header.h"
#include "startup/state.h"
#include "startup/system_library.h"

static const char noKnownFolderText[] = "The folder %s cannot be found on this system.";
static const char tooLongText[] = "The folder %s lies at %s, which makes the folder to unzip to too long.";
static const char tooLongPathText[] = "The folder %s lies at a path too long for the folder to unzip to.";
static const char unspelledText[] =
    "The folder %s lies at a path that the system's code page cannot spell, and it has no short name.";

typedef HRESULT(WINAPI* GetFolderPathProc)(HWND, int, HANDLE, DWORD, LPWSTR);

static bool SpellAnsi(const WCHAR* wide, char* ansi) {
    BOOL lossy = FALSE;
    // WC_NO_BEST_FIT_CHARS with the lossy flag refuses a path whose characters would be replaced
    // by look-alikes, which would name another folder.
    int made = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, PATH_BUFFER_SIZE, nullptr, &lossy);
    return made != 0 && !lossy;
}

bool AnsiFolderPath(const WCHAR* wide, char* ansi) {
    if (SpellAnsi(wide, ansi)) {
        return true;
    }
    // The short name spells every component in ASCII where the volume keeps one.
    WCHAR shortPath[PATH_BUFFER_SIZE];
    DWORD length = GetShortPathNameW(wide, shortPath, PATH_BUFFER_SIZE);
    return length != 0 && length < PATH_BUFFER_SIZE && SpellAnsi(shortPath, ansi);
}

// Where the known folder lies, from the shell (the temporary folder from the
// system); false when it has none, or *tooLong when it lies too deep.
static bool LookUpKnownFolder(const KnownFolder* known, WCHAR* path, bool* tooLong) {
    if (known->csidl == KNOWN_FOLDER_TEMP) {
        DWORD length = GetTempPathW(MAX_PATH, path);
        *tooLong = length >= MAX_PATH;
        // When the path does not fit, GetTempPathW returns the size it needs, which is at least
        // MAX_PATH; hence tooLong.
        return length != 0 && length < MAX_PATH;
    }
    GetFolderPathProc getFolderPath = nullptr;
    HMODULE shell = LoadShell32();
    if (shell != nullptr) {
        getFolderPath = reinterpret_cast<GetFolderPathProc>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SHGetFolderPathW")));
    }
    // Only S_OK counts, so S_FALSE, for a folder that does not exist on this system, is treated as
    // none.
    return getFolderPath != nullptr && getFolderPath(nullptr, known->csidl, nullptr, 0, path) == S_OK;
}

void ResolveKnownFolder() {
    int nameLength = 0;
    const KnownFolder* known = FindKnownFolder(unzipFolder, &nameLength);
    if (known == nullptr) {
        return;
    }
    WCHAR wide[MAX_PATH + 1];
    char resolved[PATH_BUFFER_SIZE];
    bool tooLong = false;
    bool found = LookUpKnownFolder(known, wide, &tooLong);
    // The reason starts as not found or too deep, and narrows as each later step succeeds.
    const char* why = tooLong ? tooLongPathText : noKnownFolderText;
    if (found) {
        why = unspelledText;
        if (AnsiFolderPath(wide, resolved)) {
            int length = lstrlenA(resolved);
            // "C:\Users\x\" (the temporary folder ends so) and "\Tool" join once.
            if (length > 0 && resolved[length - 1] == '\\' && unzipFolder[nameLength] != '\0') {
                resolved[--length] = '\0';
            }
            if (length + lstrlenA(unzipFolder + nameLength) < PATH_BUFFER_SIZE) {
                lstrcatA(resolved, unzipFolder + nameLength);
                lstrcpyA(unzipFolder, resolved);
                return;
            }
            why = tooLongText;
        }
    }
    // The message names only the known folder: its name is cut out of the unzip folder, which no
    // longer matters because the program ends.
    unzipFolder[nameLength] = '\0';
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, why, unzipFolder, resolved);
    RaiseFatalError(messageBuffer);
}
