// The build command: stub, command block and archive into one package.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "builder/cli/options.h"

class ProgressLine;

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
};

BuildSummary BuildPackage(const BuildOptions& options, ProgressLine& progress);
