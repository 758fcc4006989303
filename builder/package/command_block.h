// CommandBlock: five NUL-terminated strings, one after the other.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <array>
#include <string>
#include <vector>

#include "format/package_header.h"

using CommandStrings = std::array<std::string, COMMAND_STRING_COUNT>;

// The block for these strings. Refuses a string longer than the place the
// extractor keeps it in, or a block longer than it reads.
std::vector<uint8_t> MakeCommandBlock(const CommandStrings& strings);

// The five strings of a block; false when they are not all terminated in it.
bool SplitCommandBlock(const uint8_t* block, size_t size, CommandStrings* strings);

// What the check's report calls each string, and the longest text its place
// holds (0 for the skipped string, which has no place).
const char* CommandStringLabel(int index);
size_t CommandStringMax(int index);
