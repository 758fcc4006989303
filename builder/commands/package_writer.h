// The build command: stub, command block and archive into one package.
#pragma once

#include <stdint.h>
#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/package/command_block.h"
#include "builder/package/run_after.h"
#include "builder/package/stub_identity.h"
#include "builder/sign/package_signing.h"
#include "builder/zip/code_page.h"

class ProgressLine;

struct BuildOptions {
    std::string output;
    std::string source;
    std::string stub;  // empty: the default stub (stub_image.h)
    CommandStrings strings;
    uint32_t flags = 0;
    bool stubCrc = true;
    std::string password;  // empty: no encryption
    int aesStrength = 3;   // 1 to 3: AES-128, 192, 256; 0: the traditional cipher
    uint64_t spanSize = 0;  // 0: one package file; else the most bytes a disk holds
    std::string spanDir;    // where the disk folders of a spanned set go
    bool quiet = false;     // no summary and no progress line
    std::optional<time_t> sourceDateEpoch;  // from the environment: reproducible output
    StubIdentity identity;  // icon and version texts in place of the stub's
    SigningOptions signing;  // kind None: the package is not signed
    TargetCodePage codePage;  // of the systems the package is for; the texts are in it
    bool followLinks = false;  // a folder source's links that lead outside it are taken
    std::string run;           // --run: the program and its arguments, UTF-8; empty: none
    std::string quietArgs;     // --quiet-args: appended to the arguments under -quiet, UTF-8
    bool temp = false;         // --temp: unzip into a temporary folder, deleted after the run
};

// What a build made, for its summary.
struct BuildSummary {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t originalSize = 0;    // the entries' uncompressed sizes added up
    uint64_t compressedSize = 0;  // their data as stored, encryption headers included
    uint32_t flags = 0;           // SfxFlags as written
    std::vector<std::string> written;  // the package file, or a spanned set's volume files
    unsigned codePage = 0;             // the ANSI code page the package is for
    std::vector<std::string> warnings;  // for standard error, whatever else is shown
    std::optional<RunAfter> run;        // the program run after the unzip
    std::string folder;                 // the unzip-to folder as stored, UTF-8
    bool elevated = false;              // the manifest asks for administrator rights
    std::string signer;                 // a signed package's signer; empty: not signed
    std::string timestamp;              // its timestamp, as check shows it
    std::string encryption;             // DescribeEncryption's text; "" for none
};

BuildSummary BuildPackage(const BuildOptions& options, ProgressLine& progress);
