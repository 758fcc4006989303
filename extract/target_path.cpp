#include <windows.h>

#include "extract/paths.h"
#include "extract/state.h"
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

void JoinTargetPath() {
    char* entryPath = extractState.entryPath;
    if (unzipFolder[0] != '\0') {
        char joined[JOIN_BUFFER_SIZE];
        lstrcpynA(joined, unzipFolder, PATH_BUFFER_SIZE);
        AppendBackslash(joined, JOIN_BUFFER_SIZE);
        const char* name = IsSeparator(entryPath[0]) ? entryPath + 1 : entryPath;
        int length = lstrlenA(joined);
        if (length + lstrlenA(name) >= PATH_BUFFER_SIZE) {
            RaisePathTooLong();
        }
        lstrcpyA(joined + length, name);
        lstrcpyA(entryPath, joined);
    }
    for (char* c = entryPath; *c != '\0'; c = CharNextA(c)) {
        if (*c == '/') {
            *c = '\\';
        }
    }
}

const char* SkipPathRoot(const char* path) {
    const char* scan = path;
    if (scan[0] == '\\' && scan[1] == '\\') {
        scan += 2;
        while (*scan != '\0' && !IsSeparator(*scan)) {
            scan = CharNextA(scan);  // the server
        }
        if (*scan != '\0') {
            ++scan;
            while (*scan != '\0' && !IsSeparator(*scan)) {
                scan = CharNextA(scan);  // the share
            }
        }
    }
    if (IsSeparator(*scan)) {
        ++scan;
    }
    return scan;
}

// Builds the path whose folders are to exist into `working`.
static void BuildFolderPath(char* working) {
    const char* entryPath = extractState.entryPath;
    int length = lstrlenA(entryPath);
    if (!EndsInSeparator(entryPath)) {
        lstrcpyA(working, entryPath);
        return;
    }
    // A folder entry: it has not been through JoinTargetPath.
    lstrcpynA(working, unzipFolder, PATH_BUFFER_SIZE);
    int folderLength = lstrlenA(working);
    if (folderLength > 0 && !EndsInSeparator(working)) {
        working[folderLength++] = '\\';
        working[folderLength] = '\0';
    }
    if (folderLength + length >= PATH_BUFFER_SIZE) {
        RaisePathTooLong();
    }
    lstrcpyA(working + folderLength, entryPath);
}

void CreateTargetFolders() {
    char working[JOIN_BUFFER_SIZE];
    BuildFolderPath(working);
    if (working[0] != '\0' && working[1] == ':' && !IsValidDrive(working)) {
        working[1] = '\0';
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_INVALID_DRIVE), working);
        RaiseFatalError(messageBuffer);
    }
    char* scan = working + (SkipPathRoot(working) - working);
    const char* end = BaseName(working);
    while (scan < end) {
        char* component = scan;
        while (*scan != '\0' && !IsSeparator(*scan)) {
            scan = CharNextA(scan);
        }
        if (scan == component) {
            ++scan;  // a doubled separator names no folder
            continue;
        }
        char separator = *scan;
        *scan = '\0';
        bool bareDrive = working[1] == ':' && working[2] == '\0';
        if (!PathExists(working, nullptr) && !bareDrive && !CreateFolder(working)) {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_CANNOT_CREATE_FOLDER), working);
            RaiseFatalError(messageBuffer);
        }
        if (separator == '\0') {
            break;
        }
        *scan++ = '\\';
    }
}
