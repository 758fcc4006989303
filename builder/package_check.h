// The check command: what the extractor verifies when it starts, and whether
// the archive's offsets are absolute and agree with each other.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Writes a report of the package to report; returns the reasons the extractor
// would refuse it, none when it would accept it. spanDir, when not empty, is
// the folder of a spanned package's disk folders.
std::vector<std::string> CheckPackage(const std::string& path, const std::string& spanDir, std::ostream& report);
