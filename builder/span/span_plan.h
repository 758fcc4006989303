// Where a spanned archive's bytes go: the archive is one stream of records
// and entry data, cut into volumes of at most a disk's size. The cuts follow
// the way the extractor reads a set:
// - a record (signature, local header with name, extra field and encryption
//   header, data descriptor, central directory entry, end record) is never
//   cut: the walker drops a partial signature at a volume's end and reads a
//   cut header again, whole, from the next volume. A record that does not fit
//   starts the next volume, and the one before simply ends early;
// - entry data may be cut anywhere the reader of entry data allows, but the
//   part on the volume where the data ends is a multiple of 4 bytes long:
//   data passed over at the overwrite prompt is sought past, and after the
//   volume switch the walker steps through the rest 4 bytes at a time, so
//   the next record must lie at a multiple of 4 on that volume;
// - when disk 1's part of the archive lies in the package file itself, that
//   file must end at the file alignment of its last PE section: a cut inside
//   entry data must fall there, and a volume that ends at a record boundary
//   is filled up with zeros, which the walker steps over.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct SpanRules {
    uint64_t diskSize = 0;        // the most bytes of files a disk holds
    uint64_t firstDiskTaken = 0;  // bytes of disk 1 taken before its part of the archive
    // Disk 1's part of the archive ends the package file, whose size must be
    // a multiple of alignment; its archive part then starts at firstDiskTaken.
    bool firstInPackage = false;
    uint64_t alignment = 1;
};

struct SpanPosition {
    int volume = 0;       // counted from 0
    uint64_t offset = 0;  // in the volume's part of the archive

    bool operator==(const SpanPosition& other) const { return volume == other.volume && offset == other.offset; }
};

class SpanPlanner {
public:
    explicit SpanPlanner(const SpanRules& rules);

    // Each returns where its first byte goes; what names it in refusals.
    SpanPosition PlaceRecord(uint64_t size, const std::string& what);
    SpanPosition PlaceEntry(uint64_t headerSize, uint64_t dataSize, uint64_t descriptorSize, const std::string& what);

    // Stream offsets where each volume begins; the stream so far.
    const std::vector<uint64_t>& VolumeStarts() const { return state_.starts; }
    uint64_t StreamEnd() const { return state_.stream; }

private:
    struct State {
        std::vector<uint64_t> starts{0};
        uint64_t used = 0;    // bytes in the current volume
        uint64_t stream = 0;  // bytes in all volumes
    };

    int Volume() const { return int(state_.starts.size()) - 1; }
    uint64_t Capacity() const;
    bool MayEndInDataAt(uint64_t used) const;
    // The most data bytes to put in the current volume before cutting, or -1
    // when no cut is possible there.
    int64_t LargestCut(uint64_t remaining) const;
    bool PlaceData(uint64_t size);
    void Take(uint64_t size);
    void NewVolume(const std::string& what);

    SpanRules rules_;
    State state_;
};
