// Reproducible packages: with SOURCE_DATE_EPOCH set, the same inputs give the
// same bytes at any time, in any time zone, under any user. No time after the
// epoch reaches the package: entry times and the stub's link time are
// clamped to it, and times are converted to MS-DOS form as UTC.
#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/zip/zip_format.h"

// The value of SOURCE_DATE_EPOCH; nothing when it is unset or empty. Throws
// UsageError when it is not a whole number of seconds since 1970.
std::optional<time_t> ReadSourceDateEpoch(const char* value);

// Moves an entry's times back to the epoch where they are later: its MS-DOS
// time and those of its extended timestamp extra fields. An encrypted entry
// with a data descriptor keeps its MS-DOS time: its encryption header checks
// the password against the time's high byte.
void ClampEntryTime(ZipEntry& entry, time_t epoch);

// The PE file header's TimeDateStamp, moved back to the epoch when later.
void ClampLinkTime(std::vector<uint8_t>& image, uint32_t lfanew, time_t epoch);
