// The lines that end a build on standard output: what went in, how well it
// packed, which flags the package carries and which files were written.
#pragma once

#include <ostream>

#include "builder/commands/package_writer.h"

void PrintBuildSummary(const BuildSummary& summary, std::ostream& out);
