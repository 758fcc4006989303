// The registered open command names the archiver program; the package path
// follows it, in double quotes, in place of whatever arguments were registered.
#include "handoff/full_archiver.h"

#include <windows.h>

#include "resources/resource_store.h"
#include "startup/format.h"
#include "startup/header.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

enum {
    COMMAND_LINE_SIZE = 264,
    REGISTERED_VALUE_SIZE = 261,  // what the registry query may fill
    STARTED_LINE_SIZE = 740,
    LAST_START_ERROR = 31,  // WinExec's results up to here are failures
};

static const char archiverCommandKey[] = "vellox\\shell\\open\\command";
static const char noArguments[] = "";
static const char spannedExtension[] = "zip";
enum { EXTENSION_LENGTH = 3 };

int StartCommand(const char* commandLine, const char* arguments) {
    char line[STARTED_LINE_SIZE];
    int commandLength = lstrlenA(commandLine);
    int argumentsLength = lstrlenA(arguments);
    int needed = commandLength + (argumentsLength > 0 ? 1 + argumentsLength : 0);
    if (needed >= STARTED_LINE_SIZE) {
        return 0;
    }
    lstrcpyA(line, commandLine);
    if (argumentsLength > 0) {
        lstrcatA(line, " ");
        lstrcatA(line, arguments);
    }
    return static_cast<int>(WinExec(line, SW_SHOWNORMAL));
}

// The length of the program name at the start of a registered value: up to
// and including the closing quote of a quoted name, else up to the first
// space, else the whole value. -1 for a quote that is never closed.
static int ProgramNameLength(const char* value) {
    if (value[0] == '"') {
        for (int i = 1; value[i] != '\0'; ++i) {
            if (value[i] == '"') {
                return i + 1;
            }
        }
        return -1;
    }
    int i = 0;
    while (value[i] != '\0' && value[i] != ' ') {
        ++i;
    }
    return i;
}

// The archiver's command line: its program name, one space, the quoted
// package path. False when nothing usable is registered or the line would
// not fit.
static bool FormArchiverCommand(char* command) {
    LONG size = REGISTERED_VALUE_SIZE;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, archiverCommandKey, command, &size) != ERROR_SUCCESS) {
        return false;
    }
    command[REGISTERED_VALUE_SIZE - 1] = '\0';
    int programLength = ProgramNameLength(command);
    if (programLength <= 0) {
        return false;
    }
    int pathLength = lstrlenA(packagePath);
    // Name, space, two quotes around the path, terminator.
    if (programLength + 1 + pathLength + 2 + 1 > COMMAND_LINE_SIZE) {
        return false;
    }
    char* tail = command + programLength;
    *tail++ = ' ';
    *tail++ = '"';
    lstrcpyA(tail, packagePath);
    tail += pathLength;
    *tail++ = '"';
    *tail = '\0';
    // The volume files of a spanned set, other than all-".EXE" sets, are read
    // under the package's name with "zip" in place of its extension.
    uint32_t flags = sfxHeader.flags;
    if ((flags & SFX_SPANNED) != 0 && (flags & SFX_ALL_VOLUMES_EXE) == 0 &&
        pathLength >= EXTENSION_LENGTH) {
        CopyMemory(tail - 1 - EXTENSION_LENGTH, spannedExtension, EXTENSION_LENGTH);
    }
    return true;
}

bool RunFullArchiver() {
    char command[COMMAND_LINE_SIZE];
    if (GetKeyState(VK_SHIFT) < 0 || !FormArchiverCommand(command)) {
        ShowMessageBox(mainWindow, GetString(STRING_ARCHIVER_NOT_FOUND), programTitle, MB_OK, IDOK);
        return false;
    }
    int started = StartCommand(command, noArguments);
    if (started <= LAST_START_ERROR) {
        // Nothing was started: the user hears why, and may unzip instead.
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_COMMAND_ERROR), started, command);
        ShowMessageBox(mainWindow, messageBuffer, programTitle, MB_ICONERROR, IDOK);
        return false;
    }
    return true;
}
