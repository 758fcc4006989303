/*
 * Checks a spanned package's set of disk folders the way the extractor and ZIP tools will read it.
 * OpenSet opens each disk's volume file and records which byte range of it holds archive data, and
 * every later step reads through those parts rather than the raw files. The walk gives the local
 * entries and where the central directory starts. The end record and the central directory are
 * then read and compared with that walk entry by entry, and names and entry data are checked only
 * when the directory could be read. Failures go to the report as they are found, so one run lists
 * as many as it can.
 */
#include "builder/span/span_check.h"

#include <algorithm>
#include <memory>

#include "builder/base/errors.h"
#include "builder/base/hex.h"
#include "builder/base/little_endian.h"
#include "builder/span/span_walk.h"
#include "builder/span/volume_names.h"
#include "builder/zip/entry_data.h"
#include "builder/zip/entry_names.h"
#include "builder/zip/zip_format.h"
#include "builder/zip/zip_reader.h"
#include "format/zip_parse.h"

namespace {

// Bytes scanned backward from the end of the last volume for the end record: the record itself
// plus the longest comment it can carry.
enum { END_RECORD_SEARCH = ZIP_END_RECORD_SIZE + ZIP_MAX_COMMENT };

// Returns "" when the folder has no label file. Only the first 64 bytes are read, and trailing CR
// and LF are dropped so that a label written with a line ending still compares equal.
std::string ReadLabel(const std::string& folder) {
    std::string path = folder + "/" + kLabelFileName;
    if (!IsRegularFile(path)) return "";
    InputFile file(path);
    std::vector<uint8_t> bytes = file.ReadUpTo(0, 64);
    std::string label(bytes.begin(), bytes.end());
    while (!label.empty() && (label.back() == '\n' || label.back() == '\r')) label.pop_back();
    return label;
}

// Positions and parts count volumes from 0, while messages number disks from 1, so volume 0 is
// "disk 1".
std::string DiskName(int volume) { return "disk " + std::to_string(volume + 1); }

// The set's volume files, opened, and each one's part of the archive.
struct OpenedSet {
    // Each InputFile sits behind a unique_ptr so its address stays put while the vector grows;
    // parts keeps raw pointers to them.
    std::vector<std::unique_ptr<InputFile>> files;
    VolumeParts parts;
};

// Walks disk folders 1, 2, ... up to the first missing one, so a gap ends the set. A wrong label
// or a missing volume file is reported and the search goes on, so all such faults show in one run,
// but the result is then false. The caller stops on false, so when it goes on, parts[i] is always
// disk i+1. An archiveOffset past the end of disk 1's file stops the search at once.
bool OpenSet(Report& report, const std::string& dir, const std::string& name, const SfxHeader& header, OpenedSet& set) {
    bool exeVolumes = (header.flags & SFX_ALL_VOLUMES_EXE) != 0;
    if (!IsFolder(dir + "/" + DiskFolderName(1))) {
        report.Fail("no folder " + DiskFolderName(1) + " in " + dir);
        return false;
    }
    bool complete = true;
    for (int disk = 1; IsFolder(dir + "/" + DiskFolderName(disk)); ++disk) {
        std::string folder = dir + "/" + DiskFolderName(disk);
        std::string label = ReadLabel(folder);
        if (label != VolumeLabel(disk)) {
            report.Fail(DiskFolderName(disk) + "'s label is '" + label + "', not '" + VolumeLabel(disk) + "'");
            complete = false;
        }
        bool inPackage = disk == 1 && exeVolumes;
        std::string volume = VolumeFileName(name, disk == 1 ? inPackage : exeVolumes);
        std::string path = folder + "/" + volume;
        if (!IsRegularFile(path)) {
            report.Fail(DiskFolderName(disk) + " has no " + volume + ": the extractor reports its header corrupt there");
            complete = false;
            continue;
        }
        set.files.push_back(std::make_unique<InputFile>(path));
        const InputFile& file = *set.files.back();
        // On disk 1 of a package that holds its archive, the archive starts at archiveOffset
        // inside the exe; every other volume file is archive from byte 0.
        uint64_t begin = inPackage ? header.archiveOffset : 0;
        if (begin > file.Size()) {
            report.Fail(volume + " on disk 1 ends before archiveOffset");
            return false;
        }
        set.parts.push_back({&file, begin, file.Size() - begin});
        report.Line(DiskFolderName(disk), volume + ", " + std::to_string(file.Size()) + " bytes, label '" + label + "'");
    }
    return complete;
}

struct CentralView : ZipCentralFields {
    std::string name;
    int volume = 0;  // where the record lies
};

// A record at a position of the set, or at the start of the next volume
// when it does not fit where it is, as ZIP tools read a directory.
bool ReadRecordAt(const VolumeParts& parts, SpanPosition& at, uint8_t* buffer, size_t n) {
    // Tries at most twice: in place, then at offset 0 of the next volume. For example, with 100
    // bytes in the volume and offset 80, a 46-byte record moves to {volume+1, 0}. On success `at`
    // points just past the record; the result is false past the last volume or on a failed read.
    for (int tries = 0; tries < 2; ++tries) {
        const VolumePart& part = parts[size_t(at.volume)];
        if (at.offset <= part.size && n <= part.size - at.offset) {
            if (!part.file->ReadAt(part.begin + at.offset, buffer, n)) return false;
            at.offset += n;
            return true;
        }
        if (size_t(at.volume) + 1 >= parts.size()) return false;
        at = {at.volume + 1, 0};
    }
    return false;
}

// Reads count records starting at `at` and appends them to `read`, returning an error message, or
// "" on success. Only the fixed part may move to the next volume; the name, extra field and
// comment must follow it on the same volume.
std::string ReadCentralDirectory(const VolumeParts& parts, SpanPosition at, size_t count, std::vector<CentralView>& read) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t fields[ZIP_CENTRAL_RECORD_SIZE];
        CentralView entry;
        if (!ReadRecordAt(parts, at, fields, sizeof fields) || !ParseZipCentralEntry(fields, sizeof fields, &entry)) {
            return "central directory entry " + std::to_string(i + 1) + " is missing";
        }
        // Set after ReadRecordAt, so it is the volume the record really lies on, which may be
        // later than where the previous record ended.
        entry.volume = at.volume;
        size_t variable = entry.RecordLength() - sizeof fields;
        std::vector<uint8_t> rest(variable);
        const VolumePart& part = parts[size_t(at.volume)];
        // ReadRecordAt left at.offset no greater than part.size, so this subtraction cannot wrap.
        if (variable > part.size - at.offset || !part.file->ReadAt(part.begin + at.offset, rest.data(), variable)) {
            return "central directory entry " + std::to_string(i + 1) + " is cut by the end of " + DiskName(at.volume);
        }
        at.offset += variable;
        // The name comes first in the variable part; the extra field and comment after it are read
        // but not kept.
        entry.name.assign(rest.begin(), rest.begin() + entry.nameLength);
        read.push_back(entry);
    }
    return "";
}

struct EndView : ZipEndFields {
    uint64_t at = 0;
};

// The end record that ends the last volume, its comment included.
bool FindEndRecord(const VolumePart& last, EndView& end) {
    // The window shrinks to the whole part when the last part is shorter than END_RECORD_SEARCH;
    // positions are relative to last.begin.
    uint64_t window = std::min<uint64_t>(last.size, END_RECORD_SEARCH);
    std::vector<uint8_t> tail = last.file->ReadUpTo(last.begin + last.size - window, size_t(window));
    // Scans from the last start where a whole end record fits toward the front, so the candidate
    // nearest the end wins. A candidate is accepted only if its comment length makes it end
    // exactly at the part's end. A tail shorter than one record gives no iteration and false.
    for (size_t at = tail.size() >= ZIP_END_RECORD_SIZE ? tail.size() - ZIP_END_RECORD_SIZE + 1 : 0; at-- > 0;) {
        if (!ParseZipEndRecord(&tail[at], tail.size() - at, &end) ||
            at + ZIP_END_RECORD_SIZE + end.commentLength != tail.size()) {
            continue;
        }
        // Relative to the part's begin, not to the start of the file.
        end.at = last.size - window + at;
        return true;
    }
    return false;
}

// What the local header and its central directory entry disagree on, in
// words; empty when they agree.
std::vector<std::string> Differences(const CentralView& seen, const WalkedLocalEntry& walked, uint64_t localOffset) {
    std::vector<std::string> differ;
    if (seen.name != walked.name) differ.push_back("name");
    // The XOR keeps only the flag bits that differ; each mask picks the ones that matter for that
    // difference.
    if ((seen.flags ^ walked.flags) & ZIP_FLAG_UTF8_NAME) differ.push_back("name's encoding (UTF-8 flag, bit 11)");
    if ((seen.flags ^ walked.flags) & (ZIP_FLAG_ENCRYPTED | ZIP_FLAG_DESCRIPTOR)) differ.push_back("flags");
    if (seen.diskStart != walked.header.volume || seen.localOffset != localOffset) differ.push_back("place");
    if (seen.method != walked.method) differ.push_back("method");
    if (seen.compressedSize != walked.compressedSize) differ.push_back("compressed size");
    if (seen.uncompressedSize != walked.uncompressedSize) differ.push_back("size");
    if (seen.crc != walked.crc) differ.push_back("CRC-32");
    // With a data descriptor the password check byte comes from the time.
    bool timeChecked = (walked.flags & ZIP_FLAG_ENCRYPTED) && (walked.flags & ZIP_FLAG_DESCRIPTOR);
    if (timeChecked && seen.dosTime != walked.dosTime) differ.push_back("time (the password check byte's source)");
    return differ;
}

// The central directory against the walk; false when it cannot be read.
bool CheckCentralDirectory(Report& report, const OpenedSet& set, const SpanWalk& walk, const SfxHeader& header) {
    bool exeVolumes = (header.flags & SFX_ALL_VOLUMES_EXE) != 0;
    // Directory and end-record offsets count from the start of the volume file, so on disk 1
    // inside the exe archiveOffset is added. For example, archiveOffset 0x20000 and position {0,
    // 0x500} give 0x20500, while {1, 0x500} on disk 2 stays 0x500.
    auto fileOffset = [&](const SpanPosition& at) {
        return at.offset + (at.volume == 0 && exeVolumes ? header.archiveOffset : 0);
    };
    int last = int(set.parts.size()) - 1;
    EndView end;
    if (!FindEndRecord(set.parts.back(), end)) {
        report.Fail("no end record at the end of the last disk, " + DiskName(last));
        return false;
    }
    // Every locating field of the end record must match the walk. A mismatch stops the check,
    // since the directory would otherwise be read from the wrong place.
    if (end.disk != last || end.centralDisk != walk.centralStart.volume ||
        end.centralOffset != fileOffset(walk.centralStart) || end.entries != walk.entries.size()) {
        report.Fail("the end record does not describe the set: it says disk " + std::to_string(end.disk + 1) + " of " +
                    std::to_string(end.entries) + " entries, the directory on disk " + std::to_string(end.centralDisk + 1) +
                    " at " + Hex(end.centralOffset));
        return false;
    }
    std::vector<CentralView> central;
    // After the check above, end.entries equals walk.entries.size(), so central and walk.entries
    // pair up by index below.
    std::string error = ReadCentralDirectory(set.parts, walk.centralStart, end.entries, central);
    if (!error.empty()) {
        report.Fail(error);
        return false;
    }
    // Counts the records whose fixed part lies on the last volume, for comparison with the end
    // record's entriesOnDisk.
    uint16_t onLastDisk = 0;
    for (size_t i = 0; i < central.size(); ++i) {
        const CentralView& seen = central[i];
        const WalkedLocalEntry& walked = walk.entries[i];
        if (seen.volume == last) ++onLastDisk;
        for (const std::string& what : Differences(seen, walked, fileOffset(walked.header))) {
            report.Fail("central directory entry " + std::to_string(i + 1) + " (" + QuoteName(seen.name) +
                        ") and the local header the walk finds on " + DiskName(walked.header.volume) + " at " +
                        Hex(fileOffset(walked.header)) + " differ in the " + what);
        }
    }
    if (onLastDisk != end.entriesOnDisk) report.Fail("the end record's count of entries on the last disk is wrong");
    report.Line("central directory", std::to_string(central.size()) + " entries from " + DiskName(walk.centralStart.volume) +
                                         " at " + Hex(fileOffset(walk.centralStart)) + "; end record on " + DiskName(last));
    return true;
}

// n bytes from `skip` bytes past `start`, read on across the ends of volumes
// as the extractor's input does.
bool ReadAcross(const VolumeParts& parts, const SpanPosition& start, uint64_t skip, uint8_t* buffer, size_t n) {
    size_t volume = size_t(start.volume);
    // First skips whole volumes. With part sizes 100 and 100, start {0, 90} and skip 20 give
    // offset 110, which lands at volume 1, offset 10. The loop below then takes what each volume
    // holds and goes on at offset 0 of the next; it returns false if the parts run out before n
    // bytes.
    uint64_t offset = start.offset + skip;
    while (volume < parts.size() && offset >= parts[volume].size) offset -= parts[volume++].size;
    while (n > 0) {
        if (volume >= parts.size()) return false;
        const VolumePart& part = parts[volume];
        size_t take = size_t(std::min<uint64_t>(n, part.size - offset));
        if (!part.file->ReadAt(part.begin + offset, buffer, take)) return false;
        buffer += take;
        n -= take;
        ++volume;
        offset = 0;
    }
    return true;
}

// Every name judged and every entry decoded as the extractor will, as in a
// single package.
void CheckEntries(Report& report, const OpenedSet& set, const SpanWalk& walk, const TargetCodePage& page,
                  const std::string& password) {
    std::vector<StoredName> names;
    // Names are judged over the whole set at once, as the local headers found by the walk give
    // them.
    for (const WalkedLocalEntry& walked : walk.entries) names.push_back({walked.name, walked.flags});
    for (const std::string& refused : RefusedNames(names, page)) report.Fail(refused);
    for (const std::string& warning : CaseCollisions(names, page)) report.Line("warning", warning);
    int unverified = 0;
    for (const WalkedLocalEntry& walked : walk.entries) {
        ZipEntry entry;
        entry.name = walked.name;
        entry.flags = walked.flags;
        entry.method = walked.method;
        entry.dosTime = walked.dosTime;
        entry.crc = walked.crc;
        entry.compressedSize = walked.compressedSize;
        entry.uncompressedSize = walked.uncompressedSize;
        entry.localExtra = walked.aesExtra;
        // Folder entries have no data to decode.
        if (NamesFolder(entry.name, NamePage(entry.flags, page))) continue;
        // Without a password, encrypted entries cannot be decoded; they are counted so that
        // ReportDataVerified can say how many went unchecked.
        if (entry.IsEncrypted() && password.empty()) {
            ++unverified;
            continue;
        }
        const InputFile& named = *set.parts[size_t(walked.data.volume)].file;
        try {
            // Data is read through ReadAcross from walked.data, so an entry cut across disks is
            // read whole.
            VerifyEntryData(named, entry, password, [&](uint64_t at, uint8_t* buffer, size_t n) {
                return ReadAcross(set.parts, walked.data, at, buffer, n);
            });
        } catch (const Refusal& e) {
            // A Refusal fails only this entry; the loop goes on to the rest.
            report.Fail(e.what());
        }
    }
    ReportDataVerified(report, unverified);
}

}  // namespace

// Describes how the set is named and, when dir is given, checks in order the spanning marker, the
// walk, totalSize, the central directory and the entry data. An incomplete set, a failed walk or
// an unreadable directory ends the check early, since the later steps depend on them.
void CheckSpannedSet(Report& report, const std::string& dir, const std::string& packagePath, const SfxHeader& header,
                     const TargetCodePage& page, const std::string& password) {
    bool exeVolumes = (header.flags & SFX_ALL_VOLUMES_EXE) != 0;
    std::string name = BaseNameOf(packagePath);
    report.Line("spanned set", exeVolumes ? "disk 1's archive in the package, later volumes named " + VolumeFileName(name, true)
                                          : "disk 1's archive in " + VolumeFileName(name, false) +
                                                ", later volumes named the same");
    if (dir.empty()) {
        report.Line("volumes", "not checked; give --span-dir DIR to check the disks");
        return;
    }
    OpenedSet set;
    if (!OpenSet(report, dir, name, header, set)) return;
    uint8_t marker[ZIP_SIGNATURE_SIZE];
    // A set of one volume must start with the single-segment signature instead of the spanning
    // marker. A wrong marker is reported, but the walk still runs.
    uint32_t expected = set.parts.size() > 1 ? ZIP_SPANNED_MARKER : ZIP_SINGLE_SEGMENT_SIGNATURE;
    if (set.parts[0].size < sizeof marker || !set.parts[0].file->ReadAt(set.parts[0].begin, marker, sizeof marker) ||
        GetLe32(marker) != expected) {
        report.Fail("disk 1's part of the archive does not start with the spanning marker " + Hex(expected));
    }
    SpanWalk walk = WalkSpanLikeExtractor(set.parts, page);
    if (!walk.error.empty()) {
        report.Fail("walking the set: " + walk.error);
        return;
    }
    uint64_t total = 0;
    for (const WalkedLocalEntry& entry : walk.entries) total += entry.uncompressedSize;
    report.Line("walk", std::to_string(walk.entries.size()) + " entries up to the central directory on " +
                            DiskName(walk.centralStart.volume));
    // totalSize must be the sum of every entry's uncompressed size, folders and encrypted entries
    // included.
    if (total != header.totalSize) report.Fail("totalSize is not the sum of the entries' sizes, " + std::to_string(total));
    if (CheckCentralDirectory(report, set, walk, header)) CheckEntries(report, set, walk, page, password);
}
