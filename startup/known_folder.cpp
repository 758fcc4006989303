#include "startup/known_folder.h"

#include "startup/abort.h"
#include "startup/format.h"
#include "startup/header.h"
#include "startup/state.h"

static const char noKnownFolderText[] = "The folder %s cannot be found on this system.";

typedef HRESULT(WINAPI* GetFolderPathProc)(HWND, int, HANDLE, DWORD, LPWSTR);

bool AnsiFolderPath(const WCHAR* wide, char* ansi) {
    BOOL lossy = FALSE;
    int made = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, ansi, PATH_BUFFER_SIZE, nullptr, &lossy);
    return made != 0 && !lossy;
}

// Where the known folder lies, from the shell (the temporary folder from the
// system); false when it has none.
static bool LookUpKnownFolder(const KnownFolder* known, WCHAR* path) {
    if (known->csidl == KNOWN_FOLDER_TEMP) {
        DWORD length = GetTempPathW(MAX_PATH, path);
        return length != 0 && length < MAX_PATH;
    }
    GetFolderPathProc getFolderPath = nullptr;
    if (shellLibrary != nullptr) {
        getFolderPath = reinterpret_cast<GetFolderPathProc>(
            reinterpret_cast<void*>(GetProcAddress(shellLibrary, "SHGetFolderPathW")));
    }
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
    bool found = LookUpKnownFolder(known, wide) && AnsiFolderPath(wide, resolved);
    if (found) {
        int length = lstrlenA(resolved);
        // "C:\Users\x\" (the temporary folder ends so) and "\Tool" join once.
        if (length > 0 && resolved[length - 1] == '\\' && unzipFolder[nameLength] != '\0') {
            resolved[--length] = '\0';
        }
        found = length + lstrlenA(unzipFolder + nameLength) < PATH_BUFFER_SIZE;
        if (found) {
            lstrcatA(resolved, unzipFolder + nameLength);
            lstrcpyA(unzipFolder, resolved);
            return;
        }
    }
    unzipFolder[nameLength] = '\0';
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, noKnownFolderText, unzipFolder);
    RaiseFatalError(messageBuffer);
}
