// Central directory entries: 46 bytes from the signature, then the name, the
// extra field and the comment. Fields holding 0xFFFFFFFF (0xFFFF for the disk)
// are found in the ZIP64 extra record, in the order uncompressed size,
// compressed size, local header offset, disk number.
#include "builder/base/little_endian.h"
#include "builder/zip/extra_field.h"
#include "builder/zip/zip_reader_parts.h"
#include "format/zip_parse.h"

namespace {

// Each field marked with ZIP64_MARKER takes the next 8 bytes of the record, and a marked disk
// takes 4. Unmarked fields take nothing. For example, if only compressedSize is marked, it comes
// from bytes 0 to 7, not 8 to 15. hadZip64 records whether the record was present at all, even
// when no field was marked. A final disk other than 0 is refused.
void ResolveZip64(const InputFile& file, ZipEntry& entry, const std::vector<uint8_t>& extra, uint32_t disk) {
    std::vector<uint8_t> zip64;
    entry.hadZip64 = FindExtraRecord(extra, ZIP_EXTRA_ZIP64, &zip64);
    size_t at = 0;
    auto take = [&](uint64_t* field) {
        if (*field != ZIP64_MARKER) return;
        if (zip64.size() < at + 8) RefuseEntry(file, entry, "its ZIP64 extra field is missing or short");
        *field = GetLe64(&zip64[at]);
        at += 8;
    };
    take(&entry.uncompressedSize);
    take(&entry.compressedSize);
    take(&entry.localOffset);
    if (disk == ZIP64_DISK_MARKER) {
        if (zip64.size() < at + 4) RefuseEntry(file, entry, "its ZIP64 extra field is missing or short");
        disk = GetLe32(&zip64[at]);
    }
    if (disk != 0) RefuseEntry(file, entry, "it starts on another disk of a spanned archive");
}

}  // namespace

std::vector<ZipEntry> ReadCentralDirectory(const InputFile& file, const std::vector<uint8_t>& directory,
                                           uint64_t entryCount) {
    std::vector<ZipEntry> entries;
    size_t at = 0;
    for (uint64_t i = 0; i < entryCount; ++i) {
        ZipCentralFields central;
        // A failed parse at entry i is reported as the end record counting more entries than the
        // directory holds.
        if (!ParseZipCentralEntry(directory.data() + at, directory.size() - at, &central)) {
            RefuseArchive(file, "the central directory holds fewer entries than the end record says (damaged archive)");
        }
        const uint8_t* record = &directory[at];
        size_t nameSize = central.nameLength, extraSize = central.extraLength, commentSize = central.commentLength;
        // Compares the space left after the fixed part with the name, extra and comment lengths
        // together, so all three lie inside the directory before any of them is copied.
        if (directory.size() - at - ZIP_CENTRAL_RECORD_SIZE < nameSize + extraSize + commentSize) {
            RefuseArchive(file, "the central directory is cut short (damaged archive)");
        }
        const uint8_t* name = record + ZIP_CENTRAL_RECORD_SIZE;
        std::vector<uint8_t> extra(name + nameSize, name + nameSize + extraSize);

        ZipEntry entry;
        entry.name.assign(name, name + nameSize);
        entry.comment.assign(name + nameSize + extraSize, name + nameSize + extraSize + commentSize);
        entry.versionMadeBy = central.versionMadeBy;
        entry.versionNeeded = central.versionNeeded;
        entry.flags = central.flags;
        entry.method = central.method;
        entry.dosTime = central.dosTime;
        entry.dosDate = central.dosDate;
        entry.crc = central.crc;
        entry.compressedSize = central.compressedSize;
        entry.uncompressedSize = central.uncompressedSize;
        entry.internalAttributes = central.internalAttributes;
        entry.externalAttributes = central.externalAttributes;
        entry.localOffset = central.localOffset;
        ResolveZip64(file, entry, extra, central.diskStart);
        // The ZIP64 record is dropped from the kept extra field because its values now live in
        // entry's own fields.
        entry.centralExtra = WithoutExtraRecords(extra, ZIP_EXTRA_ZIP64);
        entries.push_back(std::move(entry));
        at += central.RecordLength();
    }
    // Leftover bytes after entryCount entries are refused as well, so the count and the
    // directory's size must agree exactly.
    if (at != directory.size()) {
        RefuseArchive(file, "the central directory holds more than the end record says (damaged archive)");
    }
    return entries;
}
