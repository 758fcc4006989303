#include "builder/zip/archive_walk.h"

#include "builder/base/hex.h"
#include "builder/base/little_endian.h"
#include "builder/zip/zip_format.h"
#include "format/package_header.h"

static_assert(ZIP_CENTRAL_ENTRY_SIZE >= ZIP_LOCAL_HEADER_SIZE && ZIP_CENTRAL_ENTRY_SIZE >= ZIP_END_RECORD_SIZE,
              "one buffer holds each record");

std::string WalkLikeExtractor(const InputFile& file, uint64_t archiveOffset, uint64_t endRecordOffset,
                              std::vector<WalkedEntry>* walked) {
    uint64_t at = archiveOffset;
    for (;;) {
        uint8_t signature[4];
        if (!file.ReadAt(at, signature, sizeof signature)) return "the walk runs past the end of the file at " + Hex(at);
        uint64_t record = at;
        at += sizeof signature;
        uint8_t fields[ZIP_CENTRAL_ENTRY_SIZE];  // the largest of the three records
        switch (GetLe32(signature)) {
        case ZIP_LOCAL_SIGNATURE: {
            if (!file.ReadAt(at, fields, ZIP_LOCAL_HEADER_SIZE)) return "the local header at " + Hex(record) + " is cut short";
            uint16_t flags = GetLe16(fields + 2);
            uint32_t compressed = GetLe32(fields + 14), uncompressed = GetLe32(fields + 18);
            size_t nameSize = GetLe16(fields + 22);
            if (nameSize > ZIP_NAME_MAX) return "the local header at " + Hex(record) + " has a name longer than 200 bytes";
            std::vector<uint8_t> name(nameSize);
            if (!file.ReadAt(at + ZIP_LOCAL_HEADER_SIZE, name.data(), nameSize)) return "the name at " + Hex(record) + " is cut short";
            at += ZIP_LOCAL_HEADER_SIZE + nameSize + GetLe16(fields + 24);
            // Folder or file, the extractor passes over or reads the whole data.
            at += compressed;
            walked->push_back({record, std::string(name.begin(), name.end()), flags, GetLe16(fields + 4),
                               GetLe32(fields + 10), compressed, uncompressed});
            if (flags & ZIP_FLAG_DESCRIPTOR) at += ZIP_DATA_DESCRIPTOR_SIZE;
            break;
        }
        case ZIP_CENTRAL_SIGNATURE:
            if (!file.ReadAt(at, fields, ZIP_CENTRAL_ENTRY_SIZE)) return "the central entry at " + Hex(record) + " is cut short";
            if (GetLe16(fields + 24) > ZIP_NAME_MAX) return "the central entry at " + Hex(record) + " has a name longer than 200 bytes";
            at += ZIP_CENTRAL_ENTRY_SIZE + uint64_t(GetLe16(fields + 24)) + GetLe16(fields + 26) + GetLe16(fields + 28);
            break;
        case ZIP_END_SIGNATURE:
            if (!file.ReadAt(at, fields, ZIP_END_RECORD_SIZE)) return "the end record at " + Hex(record) + " is cut short";
            if (record != endRecordOffset) return "the walk reaches an end record at " + Hex(record) + ", not at endRecordOffset";
            return "";
        case ZIP_SINGLE_SEGMENT_SIGNATURE:
            break;
        default:
            return "no ZIP record where the walk expects one, at " + Hex(record);
        }
    }
}
