// Writes an archive into the package: every local header with the CRC-32 and
// sizes the extractor trusts, the data, a 16-byte data descriptor with its
// signature where bit 3 is set, then the central directory and the end
// record. Offsets count from the start of the package file.
#pragma once

#include <string>

#include "builder/file_io.h"
#include "builder/zip_format.h"

struct ArchiveLayout {
    uint64_t endRecordOffset = 0;
    uint64_t end = 0;        // the first byte after the end record's comment
    uint64_t totalSize = 0;  // the entries' uncompressed sizes added up
};

// The bytes WriteArchive will write with this password (empty: none).
uint64_t MeasureArchive(const ZipArchive& archive, const std::string& password);

// Writes at out's position. With a password, every file entry that is not yet
// encrypted is encrypted with the traditional cipher.
ArchiveLayout WriteArchive(const ZipArchive& archive, const InputFile& source, OutputWriter& out,
                           const std::string& password);
