// The command line: "build" and "check", their options, and the help texts.
#pragma once

#include <stdint.h>
#include <time.h>

#include <optional>
#include <string>

#include "builder/zip/code_page.h"
#include "builder/package/command_block.h"
#include "builder/package/stub_identity.h"

struct BuildOptions {
    std::string output;
    std::string source;
    std::string stub;  // empty: the default stub (stub_image.h)
    CommandStrings strings;
    uint32_t flags = 0;
    bool stubCrc = true;
    std::string password;  // empty: no encryption
    uint64_t spanSize = 0;  // 0: one package file; else the most bytes a disk holds
    std::string spanDir;    // where the disk folders of a spanned set go
    bool quiet = false;     // no summary and no progress line
    std::optional<time_t> sourceDateEpoch;  // from the environment: reproducible output
    StubIdentity identity;  // icon and version texts in place of the stub's
    std::string signCertificate, signKey;  // empty: the package is not signed
    TargetCodePage codePage;  // of the systems the package is for; the texts are in it
    bool followLinks = false;  // a folder source's links that lead outside it are taken
};

struct CheckOptions {
    std::string package;
    std::string spanDir;  // the folder of a spanned set's disk folders; empty: none
    TargetCodePage codePage;  // the names are judged as this code page reads them
    std::string password;     // decrypts encrypted entries for their CRC check; empty: none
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

// A disk size: a number of bytes, or of KiB with "k" or MiB with "m" behind it
// (1440k, 1m, 100000). Throws UsageError.
uint64_t ParseSpanSize(const std::string& text);
