// The settings of a package that installs: the program run after a complete
// unzip, the private temporary folder, and the known folders an unzip-to
// folder may start with. Shared by the stub, the builder, its check and the
// tests.
//
// Where they live. A package without them is byte for byte what it was.
// - SFX_KNOWN_FOLDER (format/package_header.h): the command block's folder
//   starts with one of the names below, which the extractor resolves.
// - SFX_RUN_AFTER: the run-after record follows the command block's fifth
//   string, right behind its terminator, and archiveOffset follows the
//   record. The five strings still fit in COMMAND_BLOCK_MAX bytes; the block
//   and the record together in COMMAND_BLOCK_MAX + RUN_RECORD_MAX.
//
// The run-after record, little-endian:
//   offset 0  uint16  size: the record's bytes, this field included
//   offset 2  uint16  options (RunOptions); no other bit is set
//   offset 4  uint16  the program's entry: its place among the archive's
//             local headers in file order, 0 for the first. The extractor
//             starts the file it wrote for that entry, whatever name the
//             code page where it runs gives it.
//   offset 6  the program: the entry's normalised name (components joined
//             with "\"), UTF-8, NUL-terminated, ".exe" or, with RUN_MSI,
//             ".msi" at its end in any letter case
//             then the arguments: the --run text after the program and
//             the blanks behind it, as written, UTF-8, NUL-terminated; the
//             program's command line is its quoted absolute path, a blank
//             and this text, byte for byte
//             then the quiet arguments (--quiet-args): appended, behind a
//             blank, when the package runs with -quiet; UTF-8, NUL-terminated
#pragma once

#include "format/package_limits.h"

enum RunOptions {
    RUN_TEMP_FOLDER = 0x0001,  // unzip into a new folder under the user's temporary folder, deleted afterwards
    RUN_MSI = 0x0002,          // the program is a Windows Installer package, run by msiexec /i
    RUN_KNOWN_OPTIONS = RUN_TEMP_FOLDER | RUN_MSI,
};

enum {
    RUN_RECORD_FIXED = 6,               // size, options and the program's entry
    RUN_PROGRAM_MAX = 2 * ZIP_NAME_MAX,  // bytes: a stored name as UTF-8
    RUN_ARGUMENTS_MAX = 1024,           // bytes of the arguments, and of the quiet arguments
    RUN_RECORD_MAX = RUN_RECORD_FIXED + RUN_PROGRAM_MAX + 1 + 2 * (RUN_ARGUMENTS_MAX + 1),
};

// True when `name` (`length` bytes) ends in `extension` (".exe"), letter
// case aside.
inline bool HasExtension(const char* name, int length, const char* extension) {
    int n = 0;
    while (extension[n] != '\0') ++n;
    if (length < n) return false;
    for (int i = 0; i < n; ++i) {
        char c = name[length - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

// The program a record may name, by its extension: a ".exe" started
// itself, or with RUN_MSI a ".msi" run by msiexec. Anything else (".bat" and
// ".cmd" above all, which would run through cmd.exe) is never started.
inline bool ProgramFitsOptions(const char* name, int length, int options) {
    return (options & RUN_MSI) ? HasExtension(name, length, ".msi") : HasExtension(name, length, ".exe");
}

// The known folders an unzip-to folder may start with, followed by nothing
// or a separator; the names compare without regard to letter case. Each is
// looked up by its CSIDL through SHGetFolderPathW, the temporary folder by
// GetTempPathW.
enum KnownFolderId {
    KNOWN_FOLDER_TEMP = -1,
    KNOWN_FOLDER_PROGRAM_FILES = 0x0026,  // CSIDL_PROGRAM_FILES
    KNOWN_FOLDER_LOCAL_APPDATA = 0x001C,  // CSIDL_LOCAL_APPDATA
    KNOWN_FOLDER_APPDATA = 0x001A,        // CSIDL_APPDATA
    KNOWN_FOLDER_PROFILE = 0x0028,        // CSIDL_PROFILE
    KNOWN_FOLDER_DESKTOP = 0x0010,        // CSIDL_DESKTOPDIRECTORY
    KNOWN_FOLDER_DOCUMENTS = 0x0005,      // CSIDL_PERSONAL
};
struct KnownFolder {
    const char* name;
    int csidl;  // KnownFolderId
};
static const KnownFolder knownFolders[] = {
    {"%ProgramFiles%", KNOWN_FOLDER_PROGRAM_FILES},
    {"%LocalAppData%", KNOWN_FOLDER_LOCAL_APPDATA},
    {"%AppData%", KNOWN_FOLDER_APPDATA},
    {"%UserProfile%", KNOWN_FOLDER_PROFILE},
    {"%Desktop%", KNOWN_FOLDER_DESKTOP},
    {"%Documents%", KNOWN_FOLDER_DOCUMENTS},
    {"%Temp%", KNOWN_FOLDER_TEMP},
};
enum { KNOWN_FOLDER_COUNT = sizeof knownFolders / sizeof knownFolders[0] };

// The known folder `folder` starts with (a name followed by "\", "/" or the
// end), or null; *length is then the name's length.
inline const KnownFolder* FindKnownFolder(const char* folder, int* length) {
    for (const KnownFolder& known : knownFolders) {
        int n = 0;
        while (known.name[n] != '\0' && folder[n] != '\0') {
            char a = folder[n], b = known.name[n];
            if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
            if (a != b) break;
            ++n;
        }
        char next = folder[n];
        if (known.name[n] == '\0' && (next == '\0' || next == '\\' || next == '/')) {
            *length = n;
            return &known;
        }
    }
    return nullptr;
}
