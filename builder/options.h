// The command line: "build" and "check", their options, and the help texts.
#pragma once

#include <stdint.h>
#include <string>

#include "builder/command_block.h"

struct BuildOptions {
    std::string output;
    std::string source;
    std::string stub;  // empty: stub32.exe beside the builder
    CommandStrings strings;
    uint32_t flags = 0;
    bool stubCrc = true;
    std::string password;  // empty: no encryption
};

struct CheckOptions {
    std::string package;
};

enum class Command { Build, Check, ShowText };

struct CommandLine {
    Command command = Command::ShowText;
    BuildOptions build;
    CheckOptions check;
    std::string text;  // help or version, for ShowText
};

// Throws UsageError with a one-line reason.
CommandLine ParseCommandLine(int argc, char** argv);
