// The check command: what the extractor verifies when it starts, and whether
// the archive's offsets are absolute and agree with each other.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "builder/cli/options.h"

// Writes a report of the package to report; returns the reasons the extractor
// would refuse it, or stop part-way, none when it would extract it whole.
std::vector<std::string> CheckPackage(const CheckOptions& options, std::ostream& report);
