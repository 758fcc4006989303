#include "extract/target_path.h"

#include <windows.h>

#include "extract/known_folders.h"
#include "extract/path_ops.h"
#include "extract/state.h"
#include "extract/unsafe_name.h"
#include "extract/written_files.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"

// A target path that the path buffers cannot hold: nothing is made for the
// entry, and the message names the stored name.
[[noreturn]] static void RaisePathTooLong() {
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_CANNOT_CREATE), extractState.outputName);
    RaiseFatalError(messageBuffer);
}

// Puts `folder` in front of the name in `path` (PATH_BUFFER_SIZE units).
template <typename Char>
static void JoinPath(Char* path, const Char* folder) {
    if (folder[0] != '\0') {
        Char joined[JOIN_BUFFER_SIZE];
        CopyText(joined, folder, PATH_BUFFER_SIZE);
        AppendBackslash(joined, JOIN_BUFFER_SIZE);
        const Char* name = IsSeparator(path[0]) ? path + 1 : path;
        int length = TextLength(joined);
        if (length + TextLength(name) >= PATH_BUFFER_SIZE) {
            RaisePathTooLong();
        }
        CopyText(joined + length, name, PATH_BUFFER_SIZE);
        CopyText(path, joined, PATH_BUFFER_SIZE);
    }
    for (Char* c = path; *c != '\0'; c = NextChar(c)) {
        if (*c == '/') {
            *c = '\\';
        }
    }
}

void JoinTargetPath() {
    if (extractState.wideName) {
        WCHAR folder[PATH_BUFFER_SIZE];
        WideUnzipFolder(folder);
        JoinPath(extractState.wideTarget, folder);
        ShowPath(extractState.wideTarget, extractState.entryPath, PATH_BUFFER_SIZE);
    } else {
        JoinPath(extractState.entryPath, unzipFolder);
    }
}

template <typename Char>
static const Char* SkipRoot(const Char* path) {
    const Char* scan = path;
    if (scan[0] == '\\' && scan[1] == '\\') {
        scan += 2;
        while (*scan != '\0' && !IsSeparator(*scan)) {
            scan = NextChar(scan);  // the server
        }
        if (*scan != '\0') {
            ++scan;
            while (*scan != '\0' && !IsSeparator(*scan)) {
                scan = NextChar(scan);  // the share
            }
        }
    }
    if (IsSeparator(*scan)) {
        ++scan;
    }
    return scan;
}

const char* SkipPathRoot(const char* path) {
    return SkipRoot(path);
}

const WCHAR* SkipPathRoot(const WCHAR* path) {
    return SkipRoot(path);
}

// Builds the path whose folders are to exist into `working`: `path` itself
// for a file entry, `folder` and `path` for a folder entry.
template <typename Char>
static void BuildFolderPath(Char* working, const Char* path, const Char* folder) {
    int length = TextLength(path);
    if (!EndsInSeparator(path)) {
        CopyText(working, path, PATH_BUFFER_SIZE);
        return;
    }
    // A folder entry: it has not been through JoinTargetPath.
    CopyText(working, folder, PATH_BUFFER_SIZE);
    int folderLength = TextLength(working);
    if (folderLength > 0 && !EndsInSeparator(working)) {
        working[folderLength++] = '\\';
        working[folderLength] = '\0';
    }
    if (folderLength + length >= PATH_BUFFER_SIZE) {
        RaisePathTooLong();
    }
    CopyText(working + folderLength, path, PATH_BUFFER_SIZE);
}

// Set when the last target's check took a folder from the memory instead of
// looking at it.
static bool trustedKnownFolder;

template <typename Char>
static void CreateFolders(const Char* path, const Char* folder) {
    Char working[JOIN_BUFFER_SIZE];
    BuildFolderPath(working, path, folder);
    if (working[0] != '\0' && working[1] == ':' && !extractState.driveTested) {
        // Whatever the form, a drive letter is one ASCII character.
        char drive[2] = {static_cast<char>(working[0]), '\0'};
        if (!IsValidDrive(drive)) {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_INVALID_DRIVE), drive);
            RaiseFatalError(messageBuffer);
        }
        // A drive that goes later fails as the folder or file it takes with it.
        extractState.driveTested = 1;
    }
    Char* scan = working + (SkipPathRoot(working) - working);
    const Char* end = BaseName(working);
    // Both forms of the working path begin with the folder's text. The
    // folder itself may be a link: a person chose it.
    const Char* belowFolder = working + TextLength(folder);
    LookForFolderChanges();
    trustedKnownFolder = false;
    bool parentKnown = true;  // the root is not a folder of the chain
    while (scan < end) {
        Char* component = scan;
        while (*scan != '\0' && !IsSeparator(*scan)) {
            scan = NextChar(scan);
        }
        if (scan == component) {
            ++scan;  // a doubled separator names no folder
            continue;
        }
        Char separator = *scan;
        *scan = '\0';
        // A bare drive is never made, and the drive test has answered for it.
        bool bareDrive = working[1] == ':' && working[2] == '\0';
        if (!bareDrive && parentKnown && IsKnownFolder(working)) {
            trustedKnownFolder = true;
            if (separator == '\0') {
                break;
            }
            *scan++ = '\\';
            continue;
        }
        DWORD attributes = 0;
        bool exists = bareDrive || PathAttributes(working, &attributes);
        if (exists && component >= belowFolder) {
            RefuseLink(attributes);
        }
        if (!exists && !CreateFolder(working)) {
            char shown[PATH_BUFFER_SIZE];
            ShowPath(working, shown, sizeof shown);
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_CANNOT_CREATE_FOLDER), shown);
            RaiseFatalError(messageBuffer);
        }
        if (!exists && !bareDrive) {
            NoteCreatedFolder(working);
        }
        // Something else than a folder on the way fails as the next
        // folder or the file that cannot be made in it.
        if (!bareDrive) {
            bool folderSeen = !exists || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            parentKnown = folderSeen && NoteKnownFolder(working, parentKnown);
        }
        if (separator == '\0') {
            break;
        }
        *scan++ = '\\';
    }
}

void CreateTargetFolders() {
    if (extractState.wideName) {
        WCHAR folder[PATH_BUFFER_SIZE];
        WideUnzipFolder(folder);
        CreateFolders<WCHAR>(extractState.wideTarget, folder);
    } else {
        CreateFolders<char>(extractState.entryPath, unzipFolder);
    }
}

bool RecheckTargetFolders() {
    // A folder removed while the run watched it may linger, marked for
    // deletion, and refuse new files until the watch lets go of it.
    DWORD error = GetLastError();
    if (!trustedKnownFolder || (error != ERROR_PATH_NOT_FOUND && error != ERROR_ACCESS_DENIED)) {
        return false;
    }
    ForgetKnownFolders();
    CreateTargetFolders();
    return true;
}
