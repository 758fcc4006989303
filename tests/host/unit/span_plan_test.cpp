// The span planner against the rules of span_plan.h: records whole on one
// volume, entry data cut so that the part where it ends is a multiple of 4,
// disk 1 shared with the package, and the refusals. Each case places records
// and entries in turn and gives where each goes and where the volumes begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/base/errors.h"
#include "builder/span/span_plan.h"

namespace {

struct Placement {
    bool entry = false;
    uint64_t header = 0;  // a record's size, or an entry's local header
    uint64_t data = 0;
    uint64_t descriptor = 0;
    int volume = 0;  // where its first byte goes
    uint64_t offset = 0;
    int repeat = 1;  // placed this many times, each expected right after the last
};

Placement Record(uint64_t size, int volume, uint64_t offset) { return {false, size, 0, 0, volume, offset}; }
Placement Entry(uint64_t header, uint64_t data, uint64_t descriptor, int volume, uint64_t offset) {
    return {true, header, data, descriptor, volume, offset};
}

struct PlanCase {
    const char* name;
    SpanRules rules;
    std::vector<Placement> placements;
    std::vector<uint64_t> starts;  // where each volume begins in the stream
    uint64_t end = 0;
    const char* refusal = nullptr;  // the planner's message instead of a plan
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

SpanRules Disk(uint64_t size, uint64_t firstDiskTaken = 0) {
    SpanRules rules;
    rules.diskSize = size;
    rules.firstDiskTaken = firstDiskTaken;
    return rules;
}

// Disk 1's part of the archive ends the package file: its end is aligned.
SpanRules InPackage(uint64_t size, uint64_t firstDiskTaken, uint64_t alignment) {
    SpanRules rules = Disk(size, firstDiskTaken);
    rules.firstInPackage = true;
    rules.alignment = alignment;
    return rules;
}

Placement Many(Placement p, int repeat) {
    p.repeat = repeat;
    return p;
}

const PlanCase kCases[] = {
    {"RecordsShareAVolumeWhileTheyFit", Disk(100), {Record(4, 0, 0), Record(56, 0, 4), Record(40, 0, 60)}, {0}, 100},
    {"ARecordThatDoesNotFitStartsTheNextVolume", Disk(100), {Record(4, 0, 0), Record(60, 0, 4), Record(40, 1, 0)},
     {0, 64}, 104},
    {"AnEntryWhoseHeaderDoesNotFitStartsTheNextVolume", Disk(100), {Record(80, 0, 0), Entry(30, 10, 0, 1, 0)},
     {0, 80}, 120},
    // 70 bytes are left after the header; the data's last part must be a
    // multiple of 4, so 68 stay on disk 1, 100 go to disk 2, 32 end on disk 3.
    {"DataIsCutSoThatItsLastPartIsAMultipleOf4", Disk(100), {Entry(30, 200, 16, 0, 0), Record(4, 2, 48)},
     {0, 98, 198}, 250},
    // 66 bytes left, 103 of data: 63 stay, 40 end the data on disk 2.
    {"AnOddDataSizeMovesTheCutBack", Disk(100), {Record(4, 0, 0), Entry(30, 103, 0, 0, 4)}, {0, 97}, 137},
    {"ThePackageTakesPartOfDisk1", Disk(100, 60), {Record(4, 0, 0), Record(40, 1, 0)}, {0, 4}, 44},
    // Disk 1's file may end only at 2048: 600 + 48 + 1400.
    {"DataInThePackageIsCutAtTheFileAlignment", InPackage(2048, 600, 512), {Record(4, 0, 0), Entry(44, 3000, 0, 0, 4)},
     {0, 1448}, 3048},
    // 1398 bytes to the aligned end leave 1602 of 3000, not a multiple of 4:
    // no cut in the package fits, so the entry starts disk 2.
    {"AnEntryThatCannotBeCutInThePackageStartsDisk2", InPackage(2048, 600, 512),
     {Record(4, 0, 0), Entry(46, 3000, 0, 1, 0)}, {0, 4, 2050}, 3050},
    {"NineHundredNinetyNineDisksAreAllowed", Disk(4), {Many(Record(4, 0, 0), 999)}, {}, 999 * 4},
    {"TheThousandthDiskIsRefused", Disk(4), {Many(Record(4, 0, 0), 1000)}, {}, 0,
     "the set would need more than 999 disks at the record; give a larger --span size"},
    {"ARecordLargerThanADiskIsRefused", Disk(64), {Record(4, 0, 0), Record(70, 1, 0)}, {}, 0,
     "the record is a record of 70 bytes, which does not fit on a disk of 64 bytes; give a larger --span size"},
    {"DataThatCannotBeCutAnywhereIsRefused", Disk(6), {Entry(5, 3, 0, 0, 0)}, {}, 0,
     "entry 'a' cannot be spread over disks of 6 bytes; give a larger --span size"},
    {"APackageThatFillsDisk1IsRefused", Disk(100, 98), {}, {}, 0,
     "--span 100 leaves no room on disk 1 beside the package's 98 bytes"},
    // The package file's end rounds down to 512, below the 600 bytes it takes.
    {"APackageThatLeavesNoAlignedEndOnDisk1IsRefused", InPackage(1000, 600, 512), {}, {}, 0,
     "--span 1000 leaves no room on disk 1 beside the package's 600 bytes"},
};

class SpanPlanTest : public testing::TestWithParam<PlanCase> {};

// Places everything; the positions are compared on the way.
void Place(const PlanCase& c, std::vector<uint64_t>* starts, uint64_t* end) {
    SpanPlanner planner(c.rules);
    for (const Placement& p : c.placements) {
        for (int i = 0; i < p.repeat; ++i) {
            SpanPosition at = p.entry ? planner.PlaceEntry(p.header, p.data, p.descriptor, "entry 'a'")
                                      : planner.PlaceRecord(p.header, "the record");
            if (p.repeat == 1) {
                EXPECT_EQ(at.volume, p.volume);
                EXPECT_EQ(at.offset, p.offset);
            } else {
                // Records of a whole disk each: one per volume.
                EXPECT_EQ(at.volume, i);
                EXPECT_EQ(at.offset, 0u);
            }
        }
    }
    *starts = planner.VolumeStarts();
    *end = planner.StreamEnd();
}

TEST_P(SpanPlanTest, PlacesAsTheExtractorReadsASet) {
    const PlanCase& c = GetParam();
    std::vector<uint64_t> starts;
    uint64_t end = 0;
    if (c.refusal != nullptr) {
        try {
            Place(c, &starts, &end);
            FAIL() << "no refusal";
        } catch (const Refusal& e) {
            EXPECT_EQ(std::string(e.what()), c.refusal);
        }
        return;
    }
    Place(c, &starts, &end);
    if (!c.starts.empty()) {
        EXPECT_EQ(starts, c.starts);
    }
    EXPECT_EQ(end, c.end);
}

std::string CaseName(const testing::TestParamInfo<PlanCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Plans, SpanPlanTest, testing::ValuesIn(kCases), CaseName);

}  // namespace
