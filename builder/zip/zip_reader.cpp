/*
 * Reads an archive's layout in stages. The end record locates the central directory,
 * FindOffsetShift measures how far the stored offsets are displaced, the directory yields the
 * entries, and each entry is checked against the entry rules. The local headers and data
 * descriptors are then read in file order. Every failure throws a Refusal whose text starts with
 * the file's name and, for an entry, its quoted name.
 */
#include "builder/zip/zip_reader.h"

#include <algorithm>

#include "builder/base/errors.h"
#include "builder/base/little_endian.h"
#include "builder/zip/entry_names.h"
#include "builder/zip/zip_reader_parts.h"

// Bytes below 0x20 and 0x7F are shown as \x escapes, so a newline becomes \x0a. All other bytes,
// including non-ASCII ones, pass through unchanged.
std::string QuoteName(const std::string& name) {
    std::string shown;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            static const char hex[] = "0123456789abcdef";
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 15];
        } else {
            shown += char(c);
        }
    }
    return "'" + shown + "'";
}

namespace {

// The stored offsets may count from somewhere other than the file's start
// (data was put in front of the archive): the directory then ends where the
// end record says, but begins elsewhere than its stored offset.
int64_t FindOffsetShift(const InputFile& file, const CentralLocation& where) {
    if (where.size > where.end) RefuseArchive(file, "the central directory is larger than the archive");
    uint64_t start = where.end - where.size;
    if (start == where.storedOffset) return 0;
    uint8_t signature[4];
    // A shift is accepted only when the real start lies past the stored offset, the directory has
    // entries and a central signature is found there. For example, an end of 1100 with a size of
    // 100 gives a start of 1000; a stored offset of 900 then gives a shift of 100.
    if (start < where.storedOffset || where.entryCount == 0 || !file.ReadAt(start, signature, 4) || GetLe32(signature) != ZIP_CENTRAL_SIGNATURE) {
        RefuseArchive(file, "the central directory is not where the end record says (damaged archive)");
    }
    return int64_t(start) - int64_t(where.storedOffset);
}

}  // namespace

void RefuseArchive(const InputFile& file, const std::string& why) { throw Refusal(file.Name() + ": " + why); }

void RefuseEntry(const InputFile& file, const ZipEntry& entry, const std::string& why) {
    RefuseArchive(file, "entry " + QuoteName(entry.name) + ": " + why);
}

ZipArchive ReadZipArchive(const InputFile& file, const TargetCodePage& page) {
    CentralLocation where = ReadEndRecord(file);
    ZipArchive archive;
    archive.comment = where.comment;
    archive.endRecordOffset = where.endRecordOffset;
    archive.hasZip64End = where.zip64;
    archive.offsetShift = FindOffsetShift(file, where);
    archive.centralOffset = where.end - where.size;
    archive.centralSize = where.size;

    std::vector<uint8_t> directory(size_t(where.size));
    if (!file.ReadAt(archive.centralOffset, directory.data(), directory.size())) {
        RefuseArchive(file, "the central directory is cut short");
    }
    archive.entries = ReadCentralDirectory(file, directory, where.entryCount);
    for (ZipEntry& entry : archive.entries) {
        entry.folder = NamesFolder(entry.name, NamePage(entry.flags, page));
        CheckEntryRules(file, entry);
        // The shift is applied only after CheckEntryRules, so its ZIP64 test sees the offset as
        // stored.
        entry.localOffset += uint64_t(archive.offsetShift);
    }

    // The extractor reads local headers in file order, so that is the order kept.
    std::stable_sort(archive.entries.begin(), archive.entries.end(),
                     [](const ZipEntry& a, const ZipEntry& b) { return a.localOffset < b.localOffset; });
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        // Each entry must end before the next local header, or before the central directory for
        // the last entry. This bound is the limit that ReadLocalHeader and ReadDataDescriptor
        // check against.
        uint64_t next = i + 1 < archive.entries.size() ? archive.entries[i + 1].localOffset : archive.centralOffset;
        ZipEntry& entry = archive.entries[i];
        if (entry.localOffset >= next) RefuseEntry(file, entry, "its local header overlaps another record (damaged archive)");
        ReadLocalHeader(file, entry, next);
        if (entry.flags & ZIP_FLAG_DESCRIPTOR) ReadDataDescriptor(file, entry, next);
    }
    return archive;
}
