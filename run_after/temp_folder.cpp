#include "run_after/temp_folder.h"

#include <windows.h>

#include "extract/path_ops.h"
#include "extract/written_files.h"
#include "startup/format.h"
#include "startup/known_folder.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

// RtlGenRandom: the system's cryptographic random bytes, in advapi32.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

enum { NAME_TRIES = 16, RANDOM_BYTES = 8 };

static const char noTemporaryFolderText[] = "Could not create a temporary folder in %s.";
static const char leftBehindText[] =
    "%d file(s) or folder(s) unzipped to the temporary folder could not be deleted; they remain in %s.";

static WCHAR temporaryRoot[PATH_BUFFER_SIZE];  // "" when this run made none

// The user's temporary folder, "\" at its end; false when it is too long.
static bool TemporaryBase(WCHAR* base) {
    DWORD length = GetTempPathW(PATH_BUFFER_SIZE, base);
    return length != 0 && length < PATH_BUFFER_SIZE;
}

static bool RandomName(const WCHAR* base, WCHAR* path) {
    unsigned char bytes[RANDOM_BYTES];
    if (!SystemFunction036(bytes, sizeof bytes)) {
        return false;
    }
    static const char digits[] = "0123456789abcdef";
    WCHAR name[] = L"vellox-0000000000000000";
    WCHAR* hex = name + 7;
    for (int i = 0; i < RANDOM_BYTES; ++i) {
        hex[2 * i] = digits[bytes[i] >> 4];
        hex[2 * i + 1] = digits[bytes[i] & 15];
    }
    int length = lstrlenW(base);
    if (length + lstrlenW(name) >= PATH_BUFFER_SIZE) {
        return false;
    }
    lstrcpynW(path, base, PATH_BUFFER_SIZE);
    lstrcpynW(path + length, name, PATH_BUFFER_SIZE - length);
    return true;
}

bool MakeTemporaryFolder() {
    WCHAR base[PATH_BUFFER_SIZE];
    WCHAR path[PATH_BUFFER_SIZE];
    if (TemporaryBase(base)) {
        for (int tries = 0; tries < NAME_TRIES && RandomName(base, path); ++tries) {
            // Made here, or not at all: a folder someone else placed is never used.
            if (CreateDirectoryW(path, nullptr)) {
                if (!AnsiFolderPath(path, unzipFolder)) {
                    RemoveDirectoryW(path);
                    break;
                }
                lstrcpynW(temporaryRoot, path, PATH_BUFFER_SIZE);
                return true;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS) {
                break;
            }
        }
    } else {
        base[0] = 0;
    }
    char shown[PATH_BUFFER_SIZE];
    ShowPath(base, shown, sizeof shown);
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, noTemporaryFolderText, shown);
    ShowMessageBox(mainWindow, messageBuffer, programTitle, MB_ICONERROR, IDOK);
    return false;
}

static bool IsLinkOrMissing(const WCHAR* path) {
    DWORD attributes = 0;
    return !PathAttributes(path, &attributes) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

static bool Exists(const WCHAR* path) {
    return PathExists(path, nullptr);
}

// True when `path`, the root or any folder between them is a link (or is
// gone): deleting through it could reach outside the folder.
static bool ReachedThroughLink(const WCHAR* path) {
    int rootLength = lstrlenW(temporaryRoot);
    WCHAR walked[PATH_BUFFER_SIZE];
    lstrcpynW(walked, path, PATH_BUFFER_SIZE);
    for (int at = rootLength;; ++at) {
        WCHAR c = walked[at];
        if (c == 0 || IsSeparator(c)) {
            walked[at] = 0;
            if (IsLinkOrMissing(walked)) {
                return true;
            }
            walked[at] = c;
        }
        if (c == 0) {
            return false;
        }
    }
}

static bool Delete(const WCHAR* entry) {
    const WCHAR* path = entry + 1;
    if (ReachedThroughLink(path)) {
        // Not what this run wrote, or gone already.
        return !Exists(path);
    }
    BOOL deleted = entry[0] == WRITTEN_FILE ? DeleteFileW(path) : RemoveDirectoryW(path);
    return deleted || !Exists(path);
}

void RemoveTemporaryFolder() {
    if (temporaryRoot[0] == 0) {
        return;
    }
    int left = writtenListIncomplete ? 1 : 0;
    int folders = 0;
    for (const WCHAR* entry = WrittenList(); entry != nullptr && entry[0] != 0; entry = NextWritten(entry)) {
        if (entry[0] == WRITTEN_FILE) {
            left += Delete(entry) ? 0 : 1;
        } else {
            ++folders;
        }
    }
    // Folders, the last made first: each is empty once what the run wrote in it is gone.
    for (int remaining = folders; remaining > 0; --remaining) {
        const WCHAR* last = nullptr;
        int seen = 0;
        for (const WCHAR* entry = WrittenList(); seen < remaining; entry = NextWritten(entry)) {
            if (entry[0] == WRITTEN_FOLDER) {
                last = entry;
                ++seen;
            }
        }
        left += Delete(last) ? 0 : 1;
    }
    if (Exists(temporaryRoot) &&
        (IsLinkOrMissing(temporaryRoot) || !RemoveDirectoryW(temporaryRoot))) {
        ++left;
    }
    if (left > 0) {
        char shown[PATH_BUFFER_SIZE];
        ShowPath(temporaryRoot, shown, sizeof shown);
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, leftBehindText, left, shown);
        ShowMessageBox(mainWindow, messageBuffer, programTitle, MB_ICONWARNING, IDOK);
    }
    temporaryRoot[0] = 0;
}
