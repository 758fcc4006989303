// Reads a ZIP archive's directory and local headers and refuses, with a
// message naming the file and the entry, anything the extractor cannot walk
// or extract. Entry data is not read here (see entry_data.h).
#pragma once

#include <string>

#include "builder/base/file_io.h"
#include "builder/zip/code_page.h"
#include "builder/zip/zip_format.h"

// Names are read as the code page reads them (which entries are folders);
// whether the extractor takes them is for entry_names.h to say.
ZipArchive ReadZipArchive(const InputFile& file, const TargetCodePage& page);

// An entry's name in single quotes, control characters as \xNN.
std::string QuoteName(const std::string& name);

// Refusals that name the archive, and the entry with its name quoted.
[[noreturn]] void RefuseArchive(const InputFile& file, const std::string& why);
[[noreturn]] void RefuseEntry(const InputFile& file, const ZipEntry& entry, const std::string& why);
