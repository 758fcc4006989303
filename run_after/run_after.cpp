#include "run_after/run_after.h"

#include "extract/crc32.h"
#include "extract/path_ops.h"
#include "extract/state.h"
#include "extract/written_files.h"
#include "resources/resource_store.h"
#include "run_after/program_start.h"
#include "run_after/temp_folder.h"
#include "startup/abort.h"
#include "startup/command_line.h"
#include "startup/format.h"
#include "startup/header.h"
#include "startup/state.h"
#include "ui/main_dialog.h"
#include "ui/message_box.h"
#include "ui/state.h"
#include "ui/status_text.h"

// Paths joined here: a folder of up to 260 characters made absolute, and a
// stored name.
enum {
    RUN_PATH_SIZE = 2 * PATH_BUFFER_SIZE,
    // The paths, the record's two texts and the caller's, each behind a blank.
    RUN_LINE_SIZE = 2 * RUN_PATH_SIZE + 3 * (RUN_ARGUMENTS_MAX + 1) + 16,
    RUN_MESSAGE_SIZE = RUN_LINE_SIZE + 512,
};

static const char runningText[] = "Running %s";
static const char endedText[] = "%s ended with exit code %lu";
static const char notWrittenText[] =
    "%s was not unzipped by this run (an existing file was kept), so it was not started.";
static const char changedText[] =
    "%s was changed by another program after this run unzipped it, so it was not started.";
static const char cannotStartText[] = "Could not start the program:\n";
static const char needsAdministratorText[] =
    "The program needs administrator rights, and this package does not run with them: build the package with --elevate.";
static const char noLogText[] = "Could not open the log file %s.";
static const char logStartText[] = "Package %s starts.";
static const char logFolderText[] = "Unzipping to %s";
static const char logExitText[] = "Exit code %d";
static const char runningPromptText[] = "%s is running. The package waits until it and what it started have ended.";
static const WCHAR msiexecName[] = L"\\msiexec.exe";
static const WCHAR msiSwitch[] = L" /i ";

enum {
    READ_BLOCK_SIZE = 32768,
    RUN_ERROR_ELEVATION_REQUIRED = 740,  // the program's manifest asks for rights this process lacks
};

static int runOptions;
static int runEntry;  // the program's place among the local headers
static WCHAR programName[RUN_PROGRAM_MAX + 1];        // the entry's normalised name
static WCHAR programArguments[RUN_ARGUMENTS_MAX + 1];  // as the packager wrote them
static WCHAR quietArguments[RUN_ARGUMENTS_MAX + 1];    // added under -quiet
static WCHAR callerArguments[RUN_ARGUMENTS_MAX + 1];   // what followed -- on the package's command line
static bool callerArgumentsTooLong;

// The controls a person could use while the program runs.
static const int itemsDisabledWhileRunning[] = {
    ITEM_UNZIP, ITEM_CLOSE, ITEM_FOLDER, ITEM_BROWSE, ITEM_OVERWRITE, ITEM_RUN_ARCHIVER, ITEM_ABOUT, ITEM_HELP,
};

// One NUL-terminated UTF-8 text of at most `most` bytes into `text`.
static bool TakeText(const unsigned char** at, const unsigned char* end, WCHAR* text, int most) {
    const unsigned char* start = *at;
    while (*at < end && **at != 0) {
        ++*at;
    }
    int length = static_cast<int>(*at - start);
    if (*at == end || length > most) {
        return false;
    }
    ++*at;
    text[0] = 0;
    if (length == 0) {
        return true;
    }
    int made = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(start), length,
                                   text, most);
    text[made] = 0;
    return made != 0;
}

void ReadRunAfterRecord() {
    if ((sfxHeader.flags & SFX_RUN_AFTER) == 0) {
        return;
    }
    const unsigned char* record = runAfterRecord;
    const unsigned char* end = record + runAfterRecordSize;
    if (runAfterRecordSize < RUN_RECORD_FIXED || (record[0] | record[1] << 8) != static_cast<int>(runAfterRecordSize)) {
        RaiseHeaderCorrupt();
    }
    runOptions = record[2] | record[3] << 8;
    runEntry = record[4] | record[5] << 8;
    const unsigned char* at = record + RUN_RECORD_FIXED;
    const char* program = reinterpret_cast<const char*>(at);
    // Only a .exe, or a .msi for msiexec, is ever started: never a program
    // that the system would hand to cmd.exe.
    if ((runOptions & ~RUN_KNOWN_OPTIONS) != 0 || !TakeText(&at, end, programName, RUN_PROGRAM_MAX) ||
        programName[0] == 0 || !ProgramFitsOptions(program, lstrlenA(program), runOptions) ||
        !TakeText(&at, end, programArguments, RUN_ARGUMENTS_MAX) ||
        !TakeText(&at, end, quietArguments, RUN_ARGUMENTS_MAX) || at != end) {
        RaiseHeaderCorrupt();
    }
    // A package closed before any run installed nothing: a caller must not
    // read that as a setup that succeeded.
    exitCode = EXIT_ENDED_BY_USER;
    installReport = 1;
}

// The word "--" in `line` from `at` on: at a blank's end, followed by a blank
// or the end; null when there is none.
template <typename Char>
static Char* FindArgumentsMark(Char* at) {
    for (Char* c = at; *c != 0; ++c) {
        bool wordStart = c == at || c[-1] == ' ' || c[-1] == '\t';
        if (wordStart && c[0] == '-' && c[1] == '-' && (c[2] == 0 || c[2] == ' ' || c[2] == '\t')) {
            return c;
        }
    }
    return nullptr;
}

// "-log FILE" or "/log FILE" (FILE in double quotes when it holds a blank):
// opens FILE for appending and blanks the switch out of the tail, so that
// the other switches read as ever. A file that cannot be opened ends the
// package before anything is unzipped.
static void OpenLogFile(char* tail) {
    for (char* c = tail; *c != '\0'; c = CharNextA(c)) {
        bool wordStart = c == tail || c[-1] == ' ' || c[-1] == '\t';
        if (!wordStart || (c[0] != '-' && c[0] != '/') || lstrlenA(c) < 5 || (c[1] | 0x20) != 'l' ||
            (c[2] | 0x20) != 'o' || (c[3] | 0x20) != 'g' || c[4] != ' ') {
            continue;
        }
        char* name = c + 5;
        while (*name == ' ') {
            ++name;
        }
        bool quoted = *name == '"';
        name += quoted ? 1 : 0;
        char* end = name;
        while (*end != '\0' && (quoted ? *end != '"' : *end != ' ')) {
            end = CharNextA(end);
        }
        char path[PATH_BUFFER_SIZE];
        int length = static_cast<int>(end - name);
        if (length > 0 && length < PATH_BUFFER_SIZE) {
            lstrcpynA(path, name, length + 1);
            HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            installLog = log == INVALID_HANDLE_VALUE ? nullptr : log;
        } else {
            path[0] = '\0';
        }
        if (installLog == nullptr) {
            FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, noLogText, path);
            RaiseFatalError(messageBuffer);
        }
        end += (quoted && *end == '"') ? 1 : 0;
        for (char* blank = c; blank < end; ++blank) {
            *blank = ' ';
        }
        return;
    }
}

void TakeInstallSwitches(char* tail) {
    if (!RunsProgramAfter()) {
        return;
    }
    char* mark = FindArgumentsMark(tail);
    if (mark != nullptr) {
        // The switches before it are read as ever, without it.
        *mark = '\0';
    }
    OpenLogFile(tail);
    // -quiet may follow -log, which counted as the first switch.
    quietSetting = HasQuietSwitch(tail) ? 1 : 0;
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, logStartText, packagePath);
    WriteLogLine(messageBuffer);
    if (mark == nullptr) {
        return;
    }
    // The arguments themselves from the UTF-16 line, past the program's name.
    const WCHAR* line = GetCommandLineW();
    if (*line == '"') {
        for (++line; *line != 0 && *line != '"'; ++line) {
        }
        line += *line == '"' ? 1 : 0;
    } else {
        while (*line != 0 && *line != ' ' && *line != '\t') {
            ++line;
        }
    }
    const WCHAR* wideMark = FindArgumentsMark(line);
    if (wideMark == nullptr) {
        return;
    }
    const WCHAR* arguments = wideMark + 2;
    while (*arguments == ' ' || *arguments == '\t') {
        ++arguments;
    }
    callerArgumentsTooLong = lstrlenW(arguments) > RUN_ARGUMENTS_MAX;
    lstrcpynW(callerArguments, arguments, RUN_ARGUMENTS_MAX + 1);
}

bool RunsProgramAfter() {
    return programName[0] != 0;
}

bool UnzipsToTemporaryFolder() {
    return RunsProgramAfter() && (runOptions & RUN_TEMP_FOLDER) != 0;
}

bool PrepareInstallRun(HWND dialog) {
    if (!RunsProgramAfter()) {
        return true;
    }
    ForgetWrittenFiles();
    writtenListIncomplete = 0;
    listWrittenFiles = 1;
    programEntry = runEntry;
    if (UnzipsToTemporaryFolder()) {
        if (!MakeTemporaryFolder()) {
            listWrittenFiles = 0;
            return false;
        }
        SetDlgItemTextA(dialog, ITEM_FOLDER, unzipFolder);
    }
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, logFolderText, unzipFolder);
    WriteLogLine(messageBuffer);
    return true;
}

// Appends `more` to `text`, a buffer of `size` units; false when it does not fit.
static bool Append(WCHAR* text, const WCHAR* more, int size = RUN_LINE_SIZE) {
    int length = lstrlenW(text);
    if (length + lstrlenW(more) >= size) {
        return false;
    }
    lstrcpynW(text + length, more, size - length);
    return true;
}

// Reads the held program through: true when it has its entry's size and CRC-32.
static bool HasWrittenContent(HANDLE file, uint32_t size, uint32_t crc) {
    DWORD high = 0;
    if (GetFileSize(file, &high) != size || high != 0) {
        return false;
    }
    unsigned char* block = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, READ_BLOCK_SIZE));
    if (block == nullptr) {
        return false;
    }
    Crc32Register = 0xFFFFFFFFu;
    uint32_t total = 0;
    DWORD got = 0;
    while (ReadFile(file, block, READ_BLOCK_SIZE, &got, nullptr) && got > 0) {
        UpdateCrc32(block, static_cast<int32_t>(got));
        total += got;
    }
    LocalFree(block);
    return total == size && ~Crc32Register == crc;
}

static bool FullPath(const WCHAR* path, WCHAR* full) {
    DWORD length = GetFullPathNameW(path, RUN_PATH_SIZE, full, nullptr);
    return length != 0 && length < RUN_PATH_SIZE;
}

// "application" [/i "package"] arguments: every path in quotes, which no
// Windows path contains; the arguments as the packager and the caller wrote
// them.
static bool MakeCommandLine(const WCHAR* program, WCHAR* application, WCHAR* line) {
    if (runOptions & RUN_MSI) {
        UINT length = GetSystemDirectoryW(application, RUN_PATH_SIZE);
        if (length == 0 || length >= RUN_PATH_SIZE || !Append(application, msiexecName, RUN_PATH_SIZE)) {
            return false;
        }
    } else {
        lstrcpynW(application, program, RUN_PATH_SIZE);
    }
    line[0] = 0;
    bool made = Append(line, L"\"") && Append(line, application) && Append(line, L"\"");
    if (made && (runOptions & RUN_MSI)) {
        made = Append(line, msiSwitch) && Append(line, L"\"") && Append(line, program) && Append(line, L"\"");
    }
    // The packager's text, then under -quiet the quiet one, then the caller's, each as written.
    const WCHAR* texts[] = {programArguments, quietSetting ? quietArguments : L"", callerArguments};
    for (const WCHAR* text : texts) {
        if (made && text[0] != 0) {
            made = Append(line, L" ") && Append(line, text);
        }
    }
    return made && !callerArgumentsTooLong;
}

// The system's reason, into `reason` (`size` bytes): its "%1" is the program.
static void SystemReason(DWORD error, const WCHAR* program, char* reason, int size) {
    static char text[RUN_MESSAGE_SIZE];
    if (error == RUN_ERROR_ELEVATION_REQUIRED) {
        lstrcpynA(reason, needsAdministratorText, size);
        return;
    }
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       RUN_MESSAGE_SIZE, nullptr) == 0) {
        FormatText(text, RUN_MESSAGE_SIZE, "Error %lu.", error);
    }
    int at = 0;
    for (const char* c = text; *c != '\0';) {
        if (c[0] == '%' && c[1] == '1') {
            reason[at] = '\0';
            ShowPath(program, reason + at, size - at);
            at = lstrlenA(reason);
            c += 2;
            continue;
        }
        const char* next = CharNextA(c);
        if (at + (next - c) >= size) {
            break;
        }
        while (c < next) {
            reason[at++] = *c++;
        }
    }
    reason[at] = '\0';
}

static void ReportCannotStart(const WCHAR* line, const WCHAR* program, DWORD error) {
    static char message[RUN_MESSAGE_SIZE];
    lstrcpyA(message, cannotStartText);
    int length = lstrlenA(message);
    ShowPath(line, message + length, RUN_MESSAGE_SIZE - length);
    // A double-byte code page can fill the buffer with the line alone.
    length = lstrlenA(message);
    lstrcpynA(message + length, "\n\n", RUN_MESSAGE_SIZE - length);
    length = lstrlenA(message);
    SystemReason(error, program, message + length, RUN_MESSAGE_SIZE - length);
    // The system's text ends in a line break.
    for (length = lstrlenA(message); length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n');) {
        message[--length] = '\0';
    }
    ShowMessageBox(mainWindow, message, programTitle, MB_ICONERROR, IDOK);
}

static void EnableItems(HWND dialog, BOOL enable) {
    for (int id : itemsDisabledWhileRunning) {
        HWND item = GetDlgItem(dialog, id);
        if (item != nullptr) {
            EnableWindow(item, enable);
        }
    }
}

// Starts the program the run wrote and waits for it; sets the exit code.
static void RunProgram(HWND dialog) {
    static WCHAR program[RUN_PATH_SIZE], application[RUN_PATH_SIZE];
    static WCHAR folder[RUN_PATH_SIZE], absoluteFolder[RUN_PATH_SIZE], line[RUN_LINE_SIZE];
    char shownName[PATH_BUFFER_SIZE];
    ShowPath(BaseName(programName), shownName, sizeof shownName);
    exitCode = EXIT_FAILED;
    uint32_t size = 0;
    uint32_t crc = 0;
    const WCHAR* written = WrittenProgram(&size, &crc);
    if (written == nullptr) {
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, notWrittenText, shownName);
        ShowMessageBox(mainWindow, messageBuffer, programTitle, MB_ICONERROR, IDOK);
        return;
    }
    WideUnzipFolder(folder);
    if (!FullPath(written, program) || !FullPath(folder, absoluteFolder) ||
        !MakeCommandLine(program, application, line)) {
        ReportCannotStart(programName, programName, ERROR_FILENAME_EXCED_RANGE);
        return;
    }
    // The program cannot be started while the run's own handle may write
    // it, so from here it is held against writing and deleting until it has
    // ended, and read through: what starts is what the entry holds. A link
    // put in its place is opened as a link and fails the check.
    HANDLE held = CreateFileW(program, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (held == INVALID_HANDLE_VALUE && GetLastError() != ERROR_SHARING_VIOLATION) {
        ReportCannotStart(line, program, GetLastError());
        return;
    }
    if (held == INVALID_HANDLE_VALUE || !HasWrittenContent(held, size, crc)) {
        if (held != INVALID_HANDLE_VALUE) {
            CloseHandle(held);
        }
        FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, changedText, shownName);
        ShowMessageBox(mainWindow, messageBuffer, programTitle, MB_ICONERROR, IDOK);
        return;
    }
    char status[MESSAGE_BUFFER_SIZE];
    FormatText(status, sizeof status, runningText, shownName);
    SetStatusLine(dialog, status);
    // The dialog's text no longer asks to press Unzip.
    FormatText(status, sizeof status, runningPromptText, shownName);
    SetDlgItemTextA(dialog, ITEM_PROMPT, status);
    EnableItems(dialog, FALSE);
    // The line is kept for the message: CreateProcessW may change its copy.
    static WCHAR started[RUN_LINE_SIZE];
    lstrcpynW(started, line, RUN_LINE_SIZE);
    if (installLog != nullptr) {
        static char shownLine[RUN_MESSAGE_SIZE];
        lstrcpyA(shownLine, "Starting: ");
        ShowPath(line, shownLine + lstrlenA(shownLine), RUN_MESSAGE_SIZE - lstrlenA(shownLine));
        WriteLogLine(shownLine);
    }
    DWORD result = 0;
    bool ran = RunAndWait(application, started, absoluteFolder, &result);
    CloseHandle(held);
    EnableItems(dialog, TRUE);
    if (!ran) {
        ReportCannotStart(line, program, result);
        return;
    }
    exitCode = static_cast<int>(result);
    FormatText(status, sizeof status, endedText, shownName, result);
    SetStatusLine(dialog, status);
    WriteQuietLine(status);
    // A person watching learns of a failed setup before the dialog goes; a
    // caller of -auto or -quiet reads the exit code.
    if (result != 0 && unattendedSetting != 1 && !quietSetting) {
        ShowMessageBox(mainWindow, status, programTitle, MB_ICONWARNING, IDOK);
    }
}

void FinishInstallRun(HWND dialog, int result) {
    listWrittenFiles = 0;
    if (result != 0) {
        // The cause has been told already.
        SetStatusLine(dialog, GetString(STRING_UNZIP_ABORTED));
    } else {
        RunProgram(dialog);
    }
    if (UnzipsToTemporaryFolder()) {
        RemoveTemporaryFolder();
    }
    ForgetWrittenFiles();
    programEntry = -1;
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, logExitText, exitCode);
    WriteLogLine(messageBuffer);
    EndDialog(dialog, 1);
}
