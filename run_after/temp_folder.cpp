#include "run_after/temp_folder.h"

#include <windows.h>
#include <sddl.h>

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
static const char deletedText[] = "Deleted the temporary folder %s and what was unzipped there.";
static const char programLeftText[] =
    "Every file unzipped to the temporary folder was deleted; what the program wrote there remains in %s.";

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

// True when the process runs with an administrator's full rights (elevated
// under UAC); false where the system cannot say (before Vista).
static bool RunsElevated() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                    elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

// Made here, or not at all: a folder someone else placed is never used. An
// elevated run's folder lies among the user's own, whose other processes do
// not run elevated: only SYSTEM and the administrators may use it, and
// what the run and its program write there inherits that.
static bool CreatePrivateFolder(const WCHAR* path) {
    static const WCHAR adminsOnly[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (!RunsElevated()) {
        return CreateDirectoryW(path, nullptr) != FALSE;
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(adminsOnly, SDDL_REVISION_1,
                                                              &attributes.lpSecurityDescriptor, nullptr)) {
        return false;
    }
    BOOL made = CreateDirectoryW(path, &attributes);
    DWORD error = GetLastError();
    LocalFree(attributes.lpSecurityDescriptor);
    SetLastError(error);
    return made != FALSE;
}

bool MakeTemporaryFolder() {
    WCHAR base[PATH_BUFFER_SIZE];
    WCHAR path[PATH_BUFFER_SIZE];
    if (TemporaryBase(base)) {
        for (int tries = 0; tries < NAME_TRIES && RandomName(base, path); ++tries) {
            if (CreatePrivateFolder(path)) {
                // Listed and held like every folder the run makes; a link
                // in its place is refused before anything is unzipped.
                lstrcpynW(temporaryRoot, path, PATH_BUFFER_SIZE);
                NoteCreatedFolder(path);
                if (AnsiFolderPath(path, unzipFolder)) {
                    return true;
                }
                ForgetWrittenFiles();
                RemoveDirectoryW(path);
                temporaryRoot[0] = 0;
                break;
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

static bool Exists(const WCHAR* path) {
    return PathExists(path, nullptr);
}

enum Deletion { DELETED, NOT_DELETED, HOLDS_MORE };

// Every folder on the way is held (written_files.h): the path leads to what
// the run wrote, and a link put in a file's place is deleted as a link. A
// folder that still holds something once what the run wrote in it is gone
// holds what the program wrote.
static Deletion Delete(const WCHAR* entry) {
    const WCHAR* path = entry + 1;
    BOOL deleted = FALSE;
    if (entry[0] == WRITTEN_FILE) {
        deleted = DeleteFileW(path);
    } else {
        ReleaseFolder(entry);
        deleted = RemoveDirectoryW(path);
        if (!deleted && GetLastError() == ERROR_DIR_NOT_EMPTY) {
            return HOLDS_MORE;
        }
    }
    return deleted || !Exists(path) ? DELETED : NOT_DELETED;
}

void RemoveTemporaryFolder() {
    if (temporaryRoot[0] == 0) {
        return;
    }
    int left = 0;
    bool programLeft = false;
    int folders = 0;
    // A folder that could not be held may have become a link: nothing is deleted.
    for (const WCHAR* entry = WrittenList(); !writtenListIncomplete && entry != nullptr && entry[0] != 0;
         entry = NextWritten(entry)) {
        if (entry[0] == WRITTEN_FILE) {
            left += Delete(entry) == DELETED ? 0 : 1;
        } else {
            ++folders;
        }
    }
    // Folders, the last made first (the temporary folder itself is the
    // first): each is empty once what the run wrote in it is gone.
    for (int remaining = folders; remaining > 0; --remaining) {
        const WCHAR* last = nullptr;
        int seen = 0;
        for (const WCHAR* entry = WrittenList(); seen < remaining; entry = NextWritten(entry)) {
            if (entry[0] == WRITTEN_FOLDER) {
                last = entry;
                ++seen;
            }
        }
        Deletion deletion = Delete(last);
        programLeft = programLeft || deletion == HOLDS_MORE;
        left += deletion == NOT_DELETED ? 1 : 0;
    }
    if (writtenListIncomplete || left > 0 || programLeft) {
        char shown[PATH_BUFFER_SIZE];
        ShowPath(temporaryRoot, shown, sizeof shown);
        if (writtenListIncomplete || left > 0) {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, leftBehindText, writtenListIncomplete ? 1 : left, shown);
        } else {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, programLeftText, shown);
        }
        ShowMessageBox(mainWindow, messageBuffer, programTitle, MB_ICONWARNING, IDOK);
    } else {
        char shown[PATH_BUFFER_SIZE];
        ShowPath(temporaryRoot, shown, sizeof shown);
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, deletedText, shown);
        WriteLogLine(messageBuffer);
    }
    temporaryRoot[0] = 0;
}
