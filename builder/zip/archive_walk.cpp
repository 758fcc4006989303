/*
 * Walks the archive one record at a time from archiveOffset, the way the extractor does, and
 * collects each local header's values into walked. ReadZipRecord sorts the bytes at the current
 * offset into a kind and gives the record's length. The walk adds that length and reads again, so
 * each step rests on the sizes the previous record claimed. Only an end record at exactly
 * endRecordOffset gives an empty result. Every other stop returns a message that names the offset
 * where it happened.
 */
#include "builder/zip/archive_walk.h"

#include "builder/base/hex.h"
#include "format/package_limits.h"
#include "format/zip_parse.h"

std::string WalkLikeExtractor(const InputFile& file, uint64_t archiveOffset, uint64_t endRecordOffset,
                              std::vector<WalkedEntry>* walked) {
    // Built once before the loop, because the local and the central case report the same limit.
    const std::string nameTooLong = " has a name longer than " + std::to_string(ZIP_NAME_MAX) + " bytes";
    uint64_t at = archiveOffset;
    for (;;) {
        // Near the end of the file ReadUpTo may return fewer bytes. Fewer than a signature means
        // no record can start here. A short read that still holds a signature is left to
        // ReadZipRecord's cut flag.
        std::vector<uint8_t> fixed = file.ReadUpTo(at, ZIP_RECORD_LOOKAHEAD);
        if (fixed.size() < ZIP_SIGNATURE_SIZE) return "the walk runs past the end of the file at " + Hex(at);
        ZipRecord record = ReadZipRecord(fixed.data(), fixed.size());
        if (record.cut) {
            const char* what = record.kind == ZIP_RECORD_LOCAL     ? "the local header"
                               : record.kind == ZIP_RECORD_CENTRAL ? "the central entry"
                                                                   : "the end record";
            return std::string(what) + " at " + Hex(at) + " is cut short";
        }
        switch (record.kind) {
        case ZIP_RECORD_LOCAL: {
            const ZipLocalFields& local = record.local;
            // An over-long name is refused before it is read, so the string allocated below stays
            // within ZIP_NAME_MAX.
            if (local.nameLength > ZIP_NAME_MAX) return "the local header at " + Hex(at) + nameTooLong;
            std::string name(local.nameLength, '\0');
            if (!file.ReadAt(at + ZIP_LOCAL_RECORD_SIZE, &name[0], name.size())) {
                return "the name at " + Hex(at) + " is cut short";
            }
            walked->push_back({at, name, local.flags, local.method, local.crc, local.compressedSize,
                               local.uncompressedSize});
            break;
        }
        case ZIP_RECORD_CENTRAL:
            if (record.central.nameLength > ZIP_NAME_MAX) return "the central entry at " + Hex(at) + nameTooLong;
            break;
        case ZIP_RECORD_END:
            // An end record met anywhere else means the extractor would stop somewhere other than
            // the archive's real end.
            if (at != endRecordOffset) return "the walk reaches an end record at " + Hex(at) + ", not at endRecordOffset";
            return "";
        case ZIP_RECORD_SINGLE_SEGMENT:
            break;
        default:
            return "no ZIP record where the walk expects one, at " + Hex(at);
        }
        // Moving by record.length is the only way the walk advances.
        at += record.length;
    }
}
