// The check of a spanned package's set: the disk folders with their labels
// and volume files, the walk across the disks as the extractor makes it, the
// central directory that ZIP tools read, which must agree with the walk, and
// then, as for a single package, every name judged and every entry decoded.
#pragma once

#include <string>

#include "builder/base/check_report.h"
#include "builder/zip/code_page.h"
#include "format/package_header.h"

// dir is the folder of the disk folders; empty: the set is only described.
// password decrypts encrypted entries for their CRC check; empty: none.
void CheckSpannedSet(Report& report, const std::string& dir, const std::string& packagePath, const SfxHeader& header,
                     const TargetCodePage& page, const std::string& password);
