// The run-after record (format/run_after.h) as the builder makes it and the
// check reads it, and the --run command line: its program, and the rest as
// written, which the program receives byte for byte.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "builder/zip/code_page.h"
#include "builder/zip/zip_format.h"

struct RunAfter {
    std::string program;                 // the entry's normalised name, UTF-8
    std::string arguments;               // UTF-8, the command line's text after the program
    std::string quietArguments;          // UTF-8, appended when the package runs with -quiet
    uint16_t options = 0;                // RunOptions
    uint16_t entry = 0;                  // the program's place among the archive's entries, in file order
};

struct RunCommand {
    std::string program;
    std::string arguments;  // as written
};

// The program of a --run text by the Windows rules for a program name (up
// to the closing quote, or to the first blank), and the text after it and
// its blanks, byte for byte. Throws UsageError for NUL or a line break, and
// for an empty program.
RunCommand SplitRunCommand(const std::string& text);

// The program and arguments of --run TEXT, the program found among the
// archive's file entries as Windows finds a file (letter case ignored, either
// separator). Throws Refusal naming the reason: not a file entry of the
// archive, a name the entry-name rule refuses, a .bat or .cmd, anything but
// .exe and .msi. `source` names the archive in messages.
RunAfter FindRunAfter(const std::string& text, const std::vector<ZipEntry>& entries, const TargetCodePage& page,
                      const std::string& source);

// Why a record naming `program` with `options` is not one the builder
// writes: not UTF-8, a name the entry-name rule refuses, a .bat or .cmd, an
// extension that does not match RUN_MSI, unknown option bits. "" when it is.
std::string ProgramRefusal(const std::string& program, uint16_t options);

// Why the record's program is not its entry's file among `entries` (file
// order), named as the builder names it; "" when it is.
std::string ProgramEntryRefusal(const RunAfter& run, const std::vector<ZipEntry>& entries, const TargetCodePage& page);

std::vector<uint8_t> MakeRunAfterRecord(const RunAfter& run);

// False when the bytes are not a record the builder writes.
bool ReadRunAfterRecord(const uint8_t* bytes, size_t size, RunAfter* run);

// The command line the program gets, the unzip-to folder as "<folder>":
// "<folder>\setup.exe" /S; with `quiet`, the --quiet-args text too.
std::string ShownCommand(const RunAfter& run, bool quiet = false);
