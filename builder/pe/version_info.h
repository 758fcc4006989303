// The version resource (RT_VERSION): the fixed numbers and the texts that
// Windows shows as a file's properties.
#pragma once

#include <stdint.h>
#include <string>
#include <utility>
#include <vector>

// KEY=VALUE pairs as given on the command line, the value in UTF-8.
using VersionTexts = std::vector<std::pair<std::string, std::string>>;

// The spelling Windows expects for a key of the string table, found without
// regard to case; empty when it is not one of the standard keys.
std::string StandardVersionKey(const std::string& key);

// The version resource data with the texts replaced or added (an empty value
// removes the text); FileVersion and ProductVersion that are one to four
// numbers joined by dots (1.2.3.4) also set the fixed numbers. Throws
// Refusal when the data is not a version resource or a value is not UTF-8.
std::vector<uint8_t> ReplaceVersionTexts(const std::vector<uint8_t>& resource, const VersionTexts& texts);

// The texts of the first string table, keys and values in UTF-8; throws
// Refusal when the data is not a version resource.
VersionTexts ReadVersionTexts(const std::vector<uint8_t>& resource);
