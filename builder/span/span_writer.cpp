/*
 * Writes a spanned set. First the whole archive goes into one scratch stream while a SpanPlanner
 * decides where each volume begins in it. The planned parts are then walked like the extractor,
 * and only after that are the disk folders filled: each gets its label and its volume file copied
 * from the stream. SpanFolder makes the disk folders in a hidden mkdtemp folder inside the set's
 * folder. It renames them into place on Commit, and its destructor removes the staging folder
 * unless Commit finished, so a failure at any step leaves no partial set behind.
 */
#include "builder/span/span_writer.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "builder/base/errors.h"
#include "builder/base/little_endian.h"
#include "builder/base/progress_line.h"
#include "builder/package/stub_part.h"
#include "builder/span/span_plan.h"
#include "builder/span/span_walk.h"
#include "builder/span/volume_names.h"
#include "builder/zip/archive_writer.h"
#include "builder/zip/zip_reader.h"
#include "format/package_header.h"

namespace {

// Volume files are copied from the stream in pieces of 64 KiB.
enum { COPY_CHUNK = 1 << 16 };

bool IsDiskFolderName(const std::string& name) {
    // Only "disk" followed by one or more digits counts, so "disk", "disk1a" and "Disk1" do not. A
    // name shorter than 4 characters fails the compare.
    if (name.compare(0, 4, "disk") != 0 || name.size() == 4) return false;
    return name.find_first_not_of("0123456789", 4) == std::string::npos;
}

// Removes what the builder made below path: files and folders.
void RemoveTree(const std::string& path) {
    if (DIR* folder = opendir(path.c_str())) {
        while (dirent* item = readdir(folder)) {
            std::string name = item->d_name;
            if (name == "." || name == "..") continue;
            std::string child = path + "/" + name;
            struct stat st;
            // lstat makes a symbolic link count as a file, so it is unlinked rather than followed.
            // Failures are ignored and the removal goes on.
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                RemoveTree(child);
            } else {
                unlink(child.c_str());
            }
        }
        closedir(folder);
    }
    rmdir(path.c_str());
}

mode_t CreationMode(bool executable) {
    // The umask can only be read by setting it, so it is set to 0 and put back at once. Example: a
    // umask of 022 gives 0755 for an executable file and 0644 otherwise.
    mode_t mask = umask(0);
    umask(mask);
    return (executable ? 0777 : 0666) & ~mask;
}

// A new file: head, then size bytes of stream from begin, then zeros.
void WriteVolumeFile(const std::string& path, bool executable, const std::vector<uint8_t>& head,
                     const InputFile* stream, uint64_t begin, uint64_t size, uint64_t zeros) {
    // O_EXCL makes an existing file a refusal instead of overwriting it.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, CreationMode(executable));
    if (fd < 0) throw Refusal(SystemError("cannot create", path));
    try {
        OutputWriter out(fd, path, 0);
        out.Write(head);
        // ReadUpTo may return less than asked, so progress counts chunk.size(). When size is 0 the
        // loop never runs, which lets WriteLabel pass a null stream.
        for (uint64_t done = 0; done < size;) {
            std::vector<uint8_t> chunk = stream->ReadUpTo(begin + done, size_t(std::min<uint64_t>(COPY_CHUNK, size - done)));
            if (chunk.empty()) throw Refusal("the set's scratch file " + stream->Name() + " ended early");
            out.Write(chunk);
            done += chunk.size();
        }
        out.WriteZeros(zeros);
        out.Flush();
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0) throw Refusal(SystemError("cannot write", path));
}

void WriteLabel(const std::string& folder, int disk) {
    // The label file holds only the label text, with no line end.
    std::string label = VolumeLabel(disk);
    WriteVolumeFile(folder + "/" + kLabelFileName, false, std::vector<uint8_t>(label.begin(), label.end()), nullptr,
                    0, 0, 0);
}

}  // namespace

SpanFolder::SpanFolder(const std::string& dir, const std::string& packagePath)
    : dir_(dir), packageName_(BaseNameOf(packagePath)) {
    if (packageName_.empty()) throw UsageError("-o names no package file: " + packagePath);
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) throw Refusal(SystemError("cannot create", dir));
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) throw Refusal(SystemError("cannot read the folder", dir));
    std::string found;
    while (dirent* item = readdir(folder)) {
        // Any disk folder refuses the set; found keeps the last one that readdir lists.
        if (IsDiskFolderName(item->d_name)) found = item->d_name;
    }
    closedir(folder);
    if (!found.empty()) throw Refusal(dir + " already holds a set (" + found + "); remove it or choose another --span-dir");
    std::string pattern = dir + "/." + packageName_ + ".XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable buffer that ends in a NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) throw Refusal(SystemError("cannot create a folder in", dir));
    staging_ = name.data();
}

SpanFolder::~SpanFolder() {
    // When anything throws before Commit, this removes the staging folder with every disk folder
    // made so far.
    if (!committed_) RemoveTree(staging_);
}

std::string SpanFolder::DiskFolder(int disk) const {
    std::string path = staging_ + "/" + DiskFolderName(disk);
    // EEXIST is accepted, so repeated calls return the same path. Commit relies on this to find
    // each folder again.
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) throw Refusal(SystemError("cannot create", path));
    return path;
}

void SpanFolder::Commit(int disks) {
    for (int disk = 1; disk <= disks; ++disk) {
        std::string target = dir_ + "/" + DiskFolderName(disk);
        // The disk folders are renamed one by one out of the staging folder into dir_.
        if (rename(DiskFolder(disk).c_str(), target.c_str()) != 0) {
            std::string why = SystemError("cannot create", target);
            // The disks moved already go again: a set is there whole or not at all.
            for (int moved = 1; moved < disk; ++moved) RemoveTree(dir_ + "/" + DiskFolderName(moved));
            // committed_ stays false, so the destructor still removes the disks left in staging.
            throw Refusal(why);
        }
    }
    // All disks have been moved by this point, so only the now-empty hidden folder is removed.
    RemoveTree(staging_);
    committed_ = true;
}

namespace {

// The archive's stream and where its volumes begin in it.
struct PlannedSet {
    // Stream offsets where each volume begins; starts[0] is 0.
    std::vector<uint64_t> starts;
    uint64_t end = 0;
    // The sum of the entries' uncompressed sizes.
    uint64_t totalSize = 0;
};

// Writes the archive as one stream into out and plans its volumes. The
// marker and the local entries come first, since the encryption headers are
// made as the entries are written; the central directory follows with the
// disks and offsets that the plan gives the local headers.
PlannedSet WriteStream(const SpannedSetOptions& options, const ZipArchive& archive, const InputFile& source,
                       const SpanRules& rules, uint64_t firstVolumeBase, OutputWriter& out, ProgressLine& progress) {
    // The planner must see the records in the order they are written to out: marker, local
    // entries, central directory entries, end record.
    SpanPlanner planner(rules);
    std::vector<uint8_t> marker;
    AppendLe32(marker, ZIP_SPANNED_MARKER);
    out.Write(marker);
    planner.PlaceRecord(marker.size(), "the spanning marker");
    std::vector<WrittenEntry> entries =
        WriteLocalEntries(archive, source, out, options.encryption, options.reproducible, progress);

    PlannedSet set;
    // Offsets in the volume files: disk 1's part may follow the stub part.
    auto fileOffset = [&](const SpanPosition& at) { return at.offset + (at.volume == 0 ? firstVolumeBase : 0); };
    std::vector<std::vector<uint8_t>> central;
    for (const WrittenEntry& item : entries) {
        std::string what = "entry " + QuoteName(item.entry.name);
        SpanPosition at = planner.PlaceEntry(item.headerSize, item.dataSize, item.descriptorSize, what);
        central.push_back(CentralRecord(item.entry, uint16_t(at.volume), fileOffset(at)));
        set.totalSize += item.entry.uncompressedSize;
    }
    ZipEndFields end;
    end.entries = uint16_t(entries.size());
    std::vector<SpanPosition> centralAt;
    for (size_t i = 0; i < entries.size(); ++i) {
        centralAt.push_back(planner.PlaceRecord(central[i].size(), "the central directory entry of " +
                                                                       QuoteName(entries[i].entry.name)));
        end.centralSize += uint32_t(central[i].size());
        out.Write(central[i]);
    }
    SpanPosition endAt = planner.PlaceRecord(ZIP_END_RECORD_SIZE + archive.comment.size(), "the end record");
    end.disk = uint16_t(endAt.volume);
    end.centralDisk = uint16_t(centralAt.front().volume);
    end.centralOffset = uint32_t(fileOffset(centralAt.front()));
    // Counts the central directory entries that lie on the end record's volume.
    for (const SpanPosition& at : centralAt) end.entriesOnDisk += at.volume == endAt.volume ? 1 : 0;
    out.Write(EndRecord(end, archive.comment));
    set.starts = planner.VolumeStarts();
    set.end = planner.StreamEnd();
    // The single-segment signature has the same size as the marker it overwrites at offset 0, so
    // the plan still holds.
    if (set.starts.size() == 1) {
        // A set that fits on one disk carries the marker of a one-segment set.
        std::vector<uint8_t> single;
        AppendLe32(single, ZIP_SINGLE_SEGMENT_SIGNATURE);
        out.WriteAt(0, single.data(), single.size());
    }
    out.Flush();
    return set;
}

VolumeParts PartsOf(const PlannedSet& set, const InputFile& stream) {
    VolumeParts parts;
    for (size_t v = 0; v < set.starts.size(); ++v) {
        // Each part runs to the next volume's start, and the last one to the stream's end.
        // Example: starts {0, 1000} with end 1500 give parts of 1000 and 500 bytes. All parts read
        // the same stream file.
        uint64_t next = v + 1 < set.starts.size() ? set.starts[v + 1] : set.end;
        parts.push_back({&stream, set.starts[v], next - set.starts[v]});
    }
    return parts;
}

// The set must walk as the extractor will walk it.
void CheckPlannedWalk(const VolumeParts& parts, const TargetCodePage& page) {
    SpanWalk walk = WalkSpanLikeExtractor(parts, page);
    // A walk that fails here means the planner and the walker disagree, so it is thrown as a logic
    // error rather than a refusal.
    if (!walk.error.empty()) throw std::logic_error("the planned set does not walk: " + walk.error);
}

}  // namespace

std::vector<std::string> WriteSpannedSet(const SpannedSetOptions& options, const StubImage& stub,
                                         const std::vector<uint8_t>& commandBlock, const ZipArchive& archive,
                                         const InputFile& source, uint32_t flags, SpanFolder& folder,
                                         ProgressLine& progress) {
    bool exeVolumes = (flags & SFX_ALL_VOLUMES_EXE) != 0;
    std::string name = BaseNameOf(options.packagePath);
    StubPartLayout layout = PlaceStubPart(stub, commandBlock.size());
    uint64_t alignment = stub.image.fileAlignment;
    SpanRules rules;
    rules.diskSize = options.diskSize;
    rules.firstInPackage = exeVolumes;
    rules.alignment = alignment;
    // When disk 1's part goes into the package, the archive follows the command block at
    // archiveOffset. Otherwise the package is padded to the alignment, and that padded size is
    // what disk 1 loses before its .ZIP volume. Example: archiveOffset 0x2345 with alignment 0x200
    // gives 0x2400.
    rules.firstDiskTaken = exeVolumes ? layout.archiveOffset : AlignUp(layout.archiveOffset, alignment);

    ScratchFile streamFile(folder.ScratchBeside(), ".set");
    OutputWriter out(streamFile.Fd(), streamFile.Path(), 0);
    // Offsets on volume 0 count from the package's start only when that volume's part lies in the
    // package.
    PlannedSet set = WriteStream(options, archive, source, rules, exeVolumes ? layout.archiveOffset : 0, out, progress);
    progress.Clear();
    // This is checked before any disk file is written.
    if (set.totalSize > UINT32_MAX) throw Refusal(options.sourceName + ": the files add up to 4 GiB or more");
    InputFile stream(streamFile.Path());
    VolumeParts parts = PartsOf(set, stream);
    CheckPlannedWalk(parts, options.codePage);

    layout.flags = flags | SFX_SPANNED;
    layout.codePage = uint16_t(options.codePage.number);
    layout.totalSize = set.totalSize;
    // Without SFX_ALL_VOLUMES_EXE, usedEnd is archiveOffset, so the package is the stub part
    // padded with zeros up to the alignment. With it, the zeros follow disk 1's part of the
    // archive.
    layout.usedEnd = layout.archiveOffset + (exeVolumes ? parts[0].size : 0);
    layout.end = AlignUp(layout.usedEnd, alignment);
    std::vector<uint8_t> stubPart = MakeStubPart(stub, commandBlock, layout, options.stubCrc);
    std::vector<std::string> written;
    for (size_t v = 0; v < parts.size(); ++v) {
        int diskNumber = int(v) + 1;
        std::string disk = folder.DiskFolder(diskNumber);
        // The returned paths name where the files will be after Commit, under spanDir, not in the
        // staging folder.
        std::string committed = options.spanDir + "/" + DiskFolderName(diskNumber) + "/";
        WriteLabel(disk, diskNumber);
        const VolumePart& part = parts[v];
        if (v == 0) {
            uint64_t inPackage = exeVolumes ? part.size : 0;
            WriteVolumeFile(disk + "/" + VolumeFileName(name, true), true, stubPart, &stream, part.begin, inPackage,
                            layout.end - layout.usedEnd);
            written.push_back(committed + VolumeFileName(name, true));
            // With SFX_ALL_VOLUMES_EXE, disk 1 holds only the package. Otherwise it also gets a
            // .ZIP volume with its whole part.
            if (exeVolumes) continue;
        }
        WriteVolumeFile(disk + "/" + VolumeFileName(name, exeVolumes), false, {}, &stream, part.begin, part.size, 0);
        written.push_back(committed + VolumeFileName(name, exeVolumes));
    }
    // The paths are returned only after every disk folder has been moved into place.
    folder.Commit(int(parts.size()));
    return written;
}
