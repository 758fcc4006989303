/*
 * Plans where each record and each piece of entry data lands on disks of a fixed size, before
 * anything is written. A SpanPlanner keeps one state: bytes used on the current volume, bytes
 * placed in the whole stream, and the stream offsets where volumes start. PlaceEntry, PlaceRecord
 * and PlaceData advance that state, so they must be called in the order the archive is written.
 * Disk 1 is special when it sits in the package: its room shrinks by firstDiskTaken, and its data
 * may end only on an alignment boundary.
 */
#include "builder/span/span_plan.h"

#include "builder/base/errors.h"
#include "builder/span/volume_names.h"

namespace {

// Data left for later volumes must be a multiple of this many bytes, and disk 1 must offer at
// least this much room.
enum { WALKER_STEP = 4 };

}  // namespace

SpanPlanner::SpanPlanner(const SpanRules& rules) : rules_(rules) {
    if (Capacity() < WALKER_STEP) {
        throw Refusal("--span " + std::to_string(rules.diskSize) + " leaves no room on disk 1 beside the package's " +
                      std::to_string(rules.firstDiskTaken) + " bytes");
    }
}

uint64_t SpanPlanner::Capacity() const {
    if (Volume() > 0) return rules_.diskSize;
    // For example, diskSize 1000, alignment 512 and 300 bytes taken leave 512 - 300 = 212 bytes on
    // disk 1; the room is 0 when the package already fills the disk.
    uint64_t end = rules_.firstInPackage ? rules_.diskSize / rules_.alignment * rules_.alignment : rules_.diskSize;
    return end > rules_.firstDiskTaken ? end - rules_.firstDiskTaken : 0;
}

bool SpanPlanner::MayEndInDataAt(uint64_t used) const {
    // On disk 1 inside the package, data may end only where the file size up to that point is a
    // multiple of alignment.
    return Volume() > 0 || !rules_.firstInPackage || (rules_.firstDiskTaken + used) % rules_.alignment == 0;
}

int64_t SpanPlanner::LargestCut(uint64_t remaining) const {
    // Returns how many bytes of data may end this volume, or -1 when no allowed cut exists.
    uint64_t room = Capacity() - state_.used;
    uint64_t cut = room;
    if (Volume() == 0 && rules_.firstInPackage) {
        uint64_t fileEnd = rules_.firstDiskTaken + state_.used + room;
        // In the package, the cut is pulled back to the last alignment boundary of the file, which
        // may lie before the current position.
        cut = fileEnd / rules_.alignment * rules_.alignment;
        if (cut < rules_.firstDiskTaken + state_.used) return -1;
        cut -= rules_.firstDiskTaken + state_.used;
    }
    // What stays for the next volumes must be a multiple of 4; the alignment
    // is one, so only the plain case can move the cut.
    uint64_t excess = (cut % WALKER_STEP + WALKER_STEP - remaining % WALKER_STEP) % WALKER_STEP;
    // excess is (cut - remaining) mod 4. For example, cut 10 with remaining 25 gives 1, so 9 bytes
    // are cut and 16 stay, a multiple of 4. On disk 1 in the package the cut is fixed by
    // alignment, so any excess gives -1.
    if (excess != 0 && Volume() == 0 && rules_.firstInPackage) return -1;
    if (excess > cut) return -1;
    cut -= excess;
    return MayEndInDataAt(state_.used + cut) ? int64_t(cut) : -1;
}

void SpanPlanner::Take(uint64_t size) {
    state_.used += size;
    state_.stream += size;
}

void SpanPlanner::NewVolume(const std::string& what) {
    if (Volume() + 1 >= SPAN_DISKS_MAX) {
        throw Refusal("the set would need more than " + std::to_string(int(SPAN_DISKS_MAX)) + " disks at " + what +
                      "; give a larger --span size");
    }
    // starts holds the stream offset at which each new volume begins.
    state_.starts.push_back(state_.stream);
    state_.used = 0;
}

SpanPosition SpanPlanner::PlaceRecord(uint64_t size, const std::string& what) {
    // A record is never split. One that does not fit moves whole to a new volume, and one larger
    // than an empty volume is refused.
    if (state_.used + size > Capacity()) NewVolume(what);
    if (size > Capacity()) {
        throw Refusal(what + " is a record of " + std::to_string(size) + " bytes, which does not fit on a disk of " +
                      std::to_string(rules_.diskSize) + " bytes; give a larger --span size");
    }
    SpanPosition at{Volume(), state_.used};
    Take(size);
    return at;
}

bool SpanPlanner::PlaceData(uint64_t size) {
    uint64_t remaining = size;
    // Each pass fills the current volume with the largest allowed cut and opens the next. On
    // false, the bytes already placed stay in the state for the caller to undo.
    while (remaining > Capacity() - state_.used) {
        int64_t cut = LargestCut(remaining);
        if (cut < 0) return false;
        Take(uint64_t(cut));
        remaining -= uint64_t(cut);
        NewVolume("entry data");
    }
    Take(remaining);
    return true;
}

SpanPosition SpanPlanner::PlaceEntry(uint64_t headerSize, uint64_t dataSize, uint64_t descriptorSize,
                                     const std::string& what) {
    // When the data cannot be cut on the volume where the header would go,
    // the entry starts the next volume instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The whole state is saved so that a failed attempt is undone, including any volumes it
        // opened.
        State saved = state_;
        if (attempt == 1) {
            // When the entry already starts a volume, it is refused without trying a fresh one.
            if (saved.used == 0) break;
            NewVolume(what);
        }
        SpanPosition at = PlaceRecord(headerSize, what);
        if (PlaceData(dataSize)) {
            if (descriptorSize != 0) PlaceRecord(descriptorSize, what + "'s data descriptor");
            return at;
        }
        state_ = saved;
    }
    throw Refusal(what + " cannot be spread over disks of " + std::to_string(rules_.diskSize) +
                  " bytes; give a larger --span size");
}
