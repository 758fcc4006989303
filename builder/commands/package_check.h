// The check command: what the extractor verifies when it starts, and whether
// the archive's offsets are absolute and agree with each other.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "builder/zip/code_page.h"

struct CheckOptions {
    std::string package;
    std::string spanDir;  // the folder of a spanned set's disk folders; empty: none
    // The names are judged as this code page reads them, and the texts shown
    // in it: the one the package records, unless --codepage overrides it.
    TargetCodePage codePage;
    bool codePageGiven = false;  // --codepage was given
    std::string password;     // decrypts encrypted entries for their CRC check; empty: none
};

// Writes a report of the package to report; returns the reasons the extractor
// would refuse it, or stop part-way, none when it would extract it whole.
std::vector<std::string> CheckPackage(const CheckOptions& options, std::ostream& report);
