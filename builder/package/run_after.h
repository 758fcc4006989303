// The run-after record (format/run_after.h) as the builder makes it and the
// check reads it, and the --run command line split by the Windows rules.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "builder/zip/code_page.h"
#include "builder/zip/zip_format.h"

struct RunAfter {
    std::string program;                 // the entry's normalised name, UTF-8
    std::vector<std::string> arguments;  // UTF-8, as the program receives them
    uint16_t options = 0;                // RunOptions
    uint16_t entry = 0;                  // the program's place among the archive's entries, in file order
};

// The words of a command line as a Windows program receives them: the first
// (the program) by the rules for a program name, the rest by those of the C
// runtime. Throws UsageError for NUL or a line break, and for an empty program.
std::vector<std::string> SplitCommandLine(const std::string& text);

// One argument quoted so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(const std::string& argument);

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

// "setup.exe" "/S": each word quoted, for reports.
std::string ShownCommand(const RunAfter& run);
