// The command line: "build" and "check", their options, and the help texts.
#pragma once

#include <stdint.h>

#include <string>

#include "builder/commands/package_check.h"
#include "builder/commands/package_writer.h"

enum class Command { Build, Check, ShowText };

struct CommandLine {
    Command command = Command::ShowText;
    BuildOptions build;
    CheckOptions check;
    std::string text;  // help or version, for ShowText
};

// Throws UsageError with a one-line reason.
CommandLine ParseCommandLine(int argc, char** argv);

// A disk size: a number of bytes, or of KiB with "k" or MiB with "m" behind it
// (1440k, 1m, 100000). Throws UsageError.
uint64_t ParseSpanSize(const std::string& text);
