// Spanned sets: the disk folders that vellox-sfx writes, read again
// independently of the builder: every disk within its size, labelled and
// named as the extractor looks for them, no record cut by a volume's end, the
// central directory pointing at each local header on its disk, and ZIP tools
// that join the volumes and find every entry intact.
#include <gtest/gtest.h>

#include <stdio.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

#include "format/package_header.h"
#include "format/zip_parse.h"
#include "support/package_view.h"
#include "support/tools.h"
#include "support/zip_fixture.h"

namespace {


std::string Label(int disk) {
    char label[24];
    snprintf(label, sizeof label, "PKBACK# %03d", disk);
    return label;
}

std::string DiskFolder(const std::string& dir, int disk) { return dir + "/disk" + std::to_string(disk); }

// Deterministic bytes that deflate cannot shrink.
std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed | 1;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = char(state >> 24);
    }
    return bytes;
}

struct Volume {
    std::string file;
    std::vector<uint8_t> bytes;
    size_t archiveStart = 0;  // where the volume's part of the archive begins
};

struct CentralEntry : ZipCentralFields {
    std::string name;
};

// A set as ZIP tools see it: its volumes, and the central directory that the
// end record at the end of the last one describes.
struct SetView {
    std::vector<Volume> volumes;
    std::vector<CentralEntry> central;
    uint16_t endDisk = 0, centralDisk = 0, entriesOnDisk = 0, entries = 0;
    uint32_t centralOffset = 0;
};

SetView ReadSet(const std::string& dir, int disks, const std::string& stem, const PackageView& package) {
    SetView set;
    bool exeVolumes = package.flags & SFX_ALL_VOLUMES_EXE;
    for (int disk = 1; disk <= disks; ++disk) {
        Volume volume;
        volume.file = stem + (exeVolumes ? ".EXE" : ".ZIP");
        volume.bytes = ReadBytes(DiskFolder(dir, disk) + "/" + volume.file);
        volume.archiveStart = disk == 1 && exeVolumes ? package.archiveOffset : 0;
        set.volumes.push_back(volume);
    }
    const std::vector<uint8_t>& last = set.volumes.back().bytes;
    size_t end = last.size() >= ZIP_END_RECORD_SIZE ? last.size() - ZIP_END_RECORD_SIZE : 0;
    ZipEndFields record;
    auto endsDisk = [&] {
        return ParseZipEndRecord(&last[end], last.size() - end, &record) &&
               end + ZIP_END_RECORD_SIZE + record.commentLength == last.size();
    };
    while (end > 0 && !endsDisk()) --end;
    if (!endsDisk()) {
        ADD_FAILURE() << "no end record at the end of the last disk";
        return set;
    }
    set.endDisk = record.disk;
    set.centralDisk = record.centralDisk;
    set.entriesOnDisk = record.entriesOnDisk;
    set.entries = record.entries;
    set.centralOffset = record.centralOffset;
    size_t disk = set.centralDisk, at = set.centralOffset;
    for (int i = 0; i < set.entries && disk < set.volumes.size(); ++i) {
        const std::vector<uint8_t>* bytes = &set.volumes[disk].bytes;
        if (at + ZIP_CENTRAL_RECORD_SIZE > bytes->size()) {  // a record that did not fit starts the next disk
            ++disk;
            at = 0;
            if (disk == set.volumes.size()) break;
            bytes = &set.volumes[disk].bytes;
        }
        CentralEntry entry;
        EXPECT_TRUE(ParseZipCentralEntry(&(*bytes)[at], bytes->size() - at, &entry))
            << "central entry " << i << " on disk " << disk + 1;
        size_t nameSize = entry.nameLength;
        size_t recordSize = entry.RecordLength();
        EXPECT_LE(at + recordSize, bytes->size()) << "a central directory entry is cut by the end of disk " << disk + 1;
        entry.name.assign(bytes->begin() + long(at + ZIP_CENTRAL_RECORD_SIZE), bytes->begin() + long(at + ZIP_CENTRAL_RECORD_SIZE + nameSize));
        set.central.push_back(entry);
        at += recordSize;
    }
    return set;
}

struct SetCase {
    const char* name;
    const char* stub;
    bool exeVolumes;
    const char* size;
    uint64_t sizeInBytes;
};

void PrintTo(const SetCase& c, std::ostream* out) { *out << c.name; }

const SetCase kSetCases[] = {
    {"ZipVolumesStub32", VELLOX_STUB32, false, "96k", 96 * 1024},
    {"ZipVolumesStub64", VELLOX_STUB64, false, "96k", 96 * 1024},
    {"ExeVolumesStub32", VELLOX_STUB32, true, "100000", 100000},
    {"ExeVolumesStub64", VELLOX_STUB64, true, "100000", 100000},
};

// Stored entries of many sizes, so that volume ends fall at every kind of
// place, a few deflated ones, and a folder.
FixtureZip ManyEntries() {
    std::vector<FixtureEntry> entries;
    entries.push_back(Entry("folder/", ""));
    for (int i = 0; i < 70; ++i) {
        char name[32];
        snprintf(name, sizeof name, "folder/file%02d.bin", i);
        entries.push_back(Entry(name, Noise(size_t(997 + i * 61 % 3000), uint32_t(i + 1))));
    }
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    FixtureEntry deflated = Entry("text.txt", Deflate(text), 8);
    deflated.uncompressedSize = uint32_t(text.size());
    deflated.crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size())));
    entries.push_back(deflated);
    return MakeZip(entries);
}

class SpanSetTest : public testing::TestWithParam<SetCase> {};

TEST_P(SpanSetTest, DisksAsTheExtractorAndZipToolsNeedThem) {
    const SetCase& c = GetParam();
    std::string folder = TestFolder();
    std::string source = folder + "/source.zip";
    FixtureZip zip = ManyEntries();
    WriteBytes(source, zip.bytes);
    std::string dir = folder + "/set";
    std::vector<std::string> args{"build", "--stub", c.stub, "-o", "setup.exe", "--span", c.size, "--span-dir", dir};
    if (c.exeVolumes) args.push_back("--all-volumes-exe");
    args.push_back(source);
    RunResult built = Sfx(args);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.err, "");

    // One folder per disk and nothing else, no scratch files left behind.
    std::vector<std::string> folders = ListFolder(dir);
    int disks = int(folders.size());
    ASSERT_GE(disks, 3);
    for (int disk = 1; disk <= disks; ++disk) EXPECT_EQ(std::count(folders.begin(), folders.end(), "disk" + std::to_string(disk)), 1);

    PackageView package = ReadPackage(DiskFolder(dir, 1) + "/setup.EXE");
    EXPECT_EQ(package.flags & (SFX_SPANNED | SFX_ALL_VOLUMES_EXE), c.exeVolumes ? SFX_SPANNED | SFX_ALL_VOLUMES_EXE : SFX_SPANNED);
    EXPECT_EQ(package.endRecordOffset, 0u);
    SetView set = ReadSet(dir, disks, "setup", package);

    // Names and labels; no disk holds more than the size.
    for (int disk = 1; disk <= disks; ++disk) {
        SCOPED_TRACE("disk " + std::to_string(disk));
        std::string path = DiskFolder(dir, disk);
        std::vector<std::string> expected{".windows-label"};
        if (disk == 1) expected.push_back("setup.EXE");
        if (disk > 1 || !c.exeVolumes) expected.push_back(c.exeVolumes ? "setup.EXE" : "setup.ZIP");
        EXPECT_EQ(ListFolder(path), expected);
        std::vector<uint8_t> label = ReadBytes(path + "/.windows-label");
        EXPECT_EQ(std::string(label.begin(), label.end()), Label(disk));
        uint64_t used = 0;
        for (const std::string& name : expected) {
            if (name != ".windows-label") used += ReadBytes(path + "/" + name).size();
        }
        EXPECT_LE(used, c.sizeInBytes);
        // A volume ends early only where the next record would not fit.
        if (disk > 1 && disk < disks) {
            EXPECT_GT(used, c.sizeInBytes - 200);
        }
    }
    EXPECT_EQ(Le32(set.volumes[0].bytes, set.volumes[0].archiveStart), ZIP_SPANNED_MARKER);
    if (c.exeVolumes) {
        // The archive part of disk 1 ends the package's last section.
        EXPECT_EQ(set.volumes[0].bytes.size() % package.fileAlignment, 0u);
        EXPECT_EQ(package.sections.back().rawOffset + package.sections.back().rawSize, set.volumes[0].bytes.size());
    } else {
        EXPECT_EQ(package.bytes.size(), (package.archiveOffset + package.fileAlignment - 1) / package.fileAlignment * package.fileAlignment);
    }

    // The central directory: every entry, each pointing at its local header,
    // which lies whole on its disk; data that runs onto later disks leaves a
    // multiple of 4 bytes on the last one, where the walker steps in fours.
    ASSERT_EQ(set.central.size(), zip.localOffsets.size());
    EXPECT_EQ(set.endDisk, disks - 1);
    EXPECT_EQ(set.entries, zip.localOffsets.size());
    int crossings = 0;
    for (const CentralEntry& entry : set.central) {
        SCOPED_TRACE(entry.name);
        ASSERT_LT(entry.diskStart, set.volumes.size());
        const std::vector<uint8_t>& bytes = set.volumes[entry.diskStart].bytes;
        ASSERT_LE(entry.localOffset + ZIP_LOCAL_RECORD_SIZE, bytes.size());
        EXPECT_EQ(Le32(bytes, entry.localOffset), ZIP_LOCAL_SIGNATURE);
        // The extractor reads a file entry's encryption header with its local header.
        size_t crypto = (entry.flags & ZIP_FLAG_ENCRYPTED) && entry.name.back() != '/' ? ZIP_ENCRYPTION_HEADER_SIZE : 0;
        ZipLocalFields local;
        ParseZipLocalHeader(&bytes[entry.localOffset], bytes.size() - entry.localOffset, &local);
        size_t dataAt = entry.localOffset + local.HeaderLength() + crypto;
        EXPECT_LE(dataAt, bytes.size()) << "the local header is cut by the end of disk " << entry.diskStart + 1;
        size_t disk = entry.diskStart;
        uint64_t left = entry.compressedSize - crypto;
        while (left > set.volumes[disk].bytes.size() - std::min(dataAt, set.volumes[disk].bytes.size())) {
            left -= set.volumes[disk].bytes.size() - std::min(dataAt, set.volumes[disk].bytes.size());
            dataAt = 0;
            ++disk;
            ASSERT_LT(disk, set.volumes.size()) << "the data runs past the last disk";
        }
        if (disk != entry.diskStart) {
            ++crossings;
            EXPECT_EQ(left % 4, 0u) << "the data's part on disk " << disk + 1;
        }
    }
    EXPECT_GE(crossings, 1);

    RunResult checked = Sfx({"check", "--span-dir", dir, DiskFolder(dir, 1) + "/setup.EXE"});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;

    // ZIP tools take the volumes as a split archive (setup.z01, ..., setup.zip):
    // zip joins them into one archive that unzip tests, and 7z tests them as they are.
    std::string split = folder + "/split";
    RunProgram({"mkdir", "-p", split});
    for (int disk = 1; disk <= disks; ++disk) {
        char name[16];
        snprintf(name, sizeof name, disk < disks ? "setup.z%02d" : "setup.zip", disk);
        WriteBytes(split + "/" + name, set.volumes[size_t(disk - 1)].bytes);
    }
    RunResult joined = RunProgram({"zip", "-q", "-s", "0", "setup.zip", "--out", "joined.zip"}, split);
    ASSERT_EQ(joined.exitCode, 0) << joined.out << joined.err;
    RunResult tested = RunProgram({"unzip", "-t", "joined.zip"}, split);
    EXPECT_EQ(tested.exitCode, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("No errors detected"), std::string::npos) << tested.out;
    RunResult sevenZip = RunProgram({"7z", "t", "setup.zip"}, split);
    EXPECT_EQ(sevenZip.exitCode, 0) << sevenZip.out;
    EXPECT_NE(sevenZip.out.find("Everything is Ok"), std::string::npos) << sevenZip.out;
}

INSTANTIATE_TEST_SUITE_P(Span, SpanSetTest, testing::ValuesIn(kSetCases),
                         [](const testing::TestParamInfo<SetCase>& info) { return std::string(info.param.name); });

// The volume files are named as the extractor forms their names from the
// package's path: the last "." and what follows become .EXE or .ZIP, and a
// name without a "." gets them appended.
TEST(SpanNames, VolumeFilesNamedAfterThePackage) {
    struct Case {
        const char* output;
        const char* package;
        const char* volume;
    } cases[] = {
        {"setup.exe", "setup.EXE", "setup.ZIP"},
        {"Setup.Exe", "Setup.EXE", "Setup.ZIP"},
        {"my.tool.exe", "my.tool.EXE", "my.tool.ZIP"},
        {"install", "install.EXE", "install.ZIP"},
        {"some/folder/pkg.exe", "pkg.EXE", "pkg.ZIP"},
    };
    std::string folder = TestFolder();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::string dir = folder + "/set" + std::to_string(++n);
        RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", c.output, "--span", "1440k", "--span-dir", dir, VELLOX_SAMPLE});
        ASSERT_EQ(built.exitCode, 0) << built.err;
        EXPECT_EQ(ListFolder(dir), std::vector<std::string>{"disk1"});
        EXPECT_EQ(ListFolder(dir + "/disk1"), (std::vector<std::string>{".windows-label", c.package, c.volume}));
        std::vector<uint8_t> archive = ReadBytes(dir + "/disk1/" + c.volume);
        // A set that fits on one disk carries the one-segment marker; ZIP tools read it as it is.
        EXPECT_EQ(Le32(archive, 0), ZIP_SINGLE_SEGMENT_SIGNATURE);
        EXPECT_EQ(RunProgram({"unzip", "-tq", dir + "/disk1/" + c.volume}).exitCode, 0);
    }
}

// Sizes as a number of bytes, or KiB and MiB with k or m; refusals of the
// command line exit with 2 and say why.
TEST(SpanOptions, SizesAndCommandLine) {
    std::string folder = TestFolder();
    struct Case {
        std::vector<std::string> options;
        int exitCode;
        const char* message;  // in standard error; empty when accepted
    } cases[] = {
        {{"--span", "1440k"}, 0, ""},
        {{"--span", "1M"}, 0, ""},
        {{"--span=100000"}, 0, ""},
        {{"--span", "2047m"}, 0, ""},
        {{"--span", "2048m"}, 2, "larger than 2 GiB - 1 bytes"},
        {{"--span", "99999999999999999999"}, 2, "larger than 2 GiB - 1 bytes"},
        {{"--span", "0"}, 2, "a disk must hold something"},
        {{"--span", "12q"}, 2, "takes a size such as"},
        {{"--span", "k"}, 2, "takes a size such as"},
        {{"--span", ""}, 2, "takes a size such as"},
        {{"--span", "-5"}, 2, "takes a size such as"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        std::string dir = folder + "/set" + std::to_string(++n);
        std::vector<std::string> args{"build", "--stub", VELLOX_STUB64, "-o", "setup.exe", "--span-dir", dir};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(VELLOX_SAMPLE);
        RunResult built = Sfx(args);
        EXPECT_EQ(built.exitCode, c.exitCode) << built.err;
        EXPECT_NE(built.err.find(c.message), std::string::npos) << built.err;
    }
    const std::vector<std::vector<std::string>> misused = {
        {"--span", "1440k"},
        {"--span-dir", folder + "/lonely"},
        {"--all-volumes-exe"},
    };
    for (const std::vector<std::string>& options : misused) {
        std::vector<std::string> args{"build", "--stub", VELLOX_STUB64, "-o", folder + "/p.exe"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(VELLOX_SAMPLE);
        RunResult built = Sfx(args);
        EXPECT_EQ(built.exitCode, 2) << options.front();
        EXPECT_FALSE(Exists(folder + "/lonely"));
    }
}

// What the builder will not spread over disks; nothing is left behind, and a
// set already in the folder stays as it was.
TEST(SpanRefusals, NothingLeftBehind) {
    std::string folder = TestFolder();
    std::string bigComment = folder + "/comment.zip";
    FixtureZip zip = MakeZip({Entry("a.txt", "alpha")});
    std::string comment(65000, 'c');
    PutLe16(zip.bytes, zip.bytes.size() - 2, uint16_t(comment.size()));
    zip.bytes.insert(zip.bytes.end(), comment.begin(), comment.end());
    WriteBytes(bigComment, zip.bytes);
    // The largest record (65557 bytes) is smaller than the real stub's part,
    // so a disk that holds the part holds any record: a small stub shows it.
    struct Case {
        const char* name;
        const char* stub;
        std::string size;
        std::string source;
        const char* reason;
    } cases[] = {
        {"no room beside the package", VELLOX_STUB64, "1", VELLOX_SAMPLE, "leaves no room on disk 1"},
        {"a record larger than a disk", VELLOX_FUZZ_FIXTURES "/stub/fuzz-stub.exe", "64000", bigComment, "the end record is a record of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = folder + "/" + c.name;
        RunResult built = Sfx({"build", "--stub", c.stub, "-o", "setup.exe", "--span", c.size, "--span-dir", dir, c.source});
        EXPECT_EQ(built.exitCode, 1);
        EXPECT_NE(built.err.find(c.reason), std::string::npos) << built.err;
        EXPECT_EQ(ListFilesBelow(dir), std::vector<std::string>{});
    }
    std::string dir = folder + "/existing";
    ASSERT_EQ(Sfx({"build", "--stub", VELLOX_STUB64, "-o", "setup.exe", "--span", "1440k", "--span-dir", dir, VELLOX_SAMPLE}).exitCode, 0);
    std::vector<std::string> before = ListFilesBelow(dir);
    RunResult again = Sfx({"build", "--stub", VELLOX_STUB64, "-o", "other.exe", "--span", "1440k", "--span-dir", dir, VELLOX_SAMPLE});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already holds a set (disk1)"), std::string::npos) << again.err;
    EXPECT_EQ(ListFilesBelow(dir), before);
}

// Data that looks like records on a later disk: the extractor passes a
// declined entry's data through its input, which follows the disks, so the
// builder and the check have nothing to warn of.
TEST(SpanWarnings, DataThatLooksLikeRecordsOnALaterDiskIsNoConcern) {
    std::string folder = TestFolder();
    std::string records;
    for (int i = 0; i < 40000; ++i) records += std::string("PK\x01\x02", 4);
    std::string source = folder + "/source.zip";
    WriteBytes(source, MakeZip({Entry("records.bin", records)}).bytes);
    std::string dir = folder + "/set";
    RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", "setup.exe", "--span", "100000", "--span-dir", dir, source});
    EXPECT_EQ(built.exitCode, 0) << built.err;
    EXPECT_EQ(built.err.find("warning"), std::string::npos) << built.err;
    RunResult checked = Sfx({"check", "--span-dir", dir, dir + "/disk1/setup.EXE"});
    EXPECT_EQ(checked.exitCode, 0) << checked.err;
    EXPECT_EQ(checked.out.find("warning"), std::string::npos) << checked.out;
}

// The check without the set reads the stub part only; with it, it finds
// what is wrong with the disks.
TEST(SpanCheck, TheSetAndWhatIsWrongWithIt) {
    std::string folder = TestFolder();
    std::string source = folder + "/source.zip";
    WriteBytes(source, ManyEntries().bytes);
    std::string dir = folder + "/set";
    ASSERT_EQ(Sfx({"build", "--stub", VELLOX_STUB64, "-o", "setup.exe", "--span", "90000", "--span-dir", dir, source}).exitCode, 0);
    std::string package = dir + "/disk1/setup.EXE";

    RunResult alone = Sfx({"check", package});
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_NE(alone.out.find("not checked; give --span-dir DIR"), std::string::npos) << alone.out;
    RunResult whole = Sfx({"check", "--span-dir", dir, package});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(whole.out.find("disk3"), std::string::npos) << whole.out;

    struct Case {
        const char* name;
        std::function<void()> damage, repair;
        const char* reason;
    };
    std::string label = dir + "/disk2/.windows-label";
    std::string volume = dir + "/disk2/setup.ZIP";
    std::vector<uint8_t> volumeBytes = ReadBytes(volume);
    // The first central directory entry, as the end record at the end of the last disk places it.
    std::vector<uint8_t> last = ReadBytes(DiskFolder(dir, int(ListFolder(dir).size())) + "/setup.ZIP");
    size_t end = last.size() - ZIP_END_RECORD_SIZE;
    ASSERT_EQ(Le32(last, end), ZIP_END_SIGNATURE);
    std::string centralVolume = DiskFolder(dir, Le16(last, end + ZIP_END_CENTRAL_DISK) + 1) + "/setup.ZIP";
    size_t centralOffset = Le32(last, end + ZIP_END_CENTRAL_OFFSET);
    std::vector<uint8_t> centralBytes = ReadBytes(centralVolume);
    ASSERT_EQ(Le32(centralBytes, centralOffset), ZIP_CENTRAL_SIGNATURE);
    // A stored entry whose local header and data lie on disk 2, and a name
    // of the same length that Windows takes for a device.
    const std::string signature = "PK\x03\x04";
    size_t localOnDisk2 = size_t(std::search(volumeBytes.begin(), volumeBytes.end(), signature.begin(), signature.end()) - volumeBytes.begin());
    ASSERT_LT(localOnDisk2 + ZIP_LOCAL_RECORD_SIZE, volumeBytes.size());
    ASSERT_EQ(Le16(volumeBytes, localOnDisk2 + ZIP_LOCAL_METHOD), ZIP_METHOD_STORED);
    size_t dataOnDisk2 = localOnDisk2 + ZIP_LOCAL_RECORD_SIZE + Le16(volumeBytes, localOnDisk2 + ZIP_LOCAL_NAME_LENGTH) + 10;
    ASSERT_LT(dataOnDisk2, volumeBytes.size());
    const std::string renamed(volumeBytes.begin() + long(localOnDisk2 + ZIP_LOCAL_RECORD_SIZE),
                              volumeBytes.begin() + long(localOnDisk2 + ZIP_LOCAL_RECORD_SIZE) +
                                  Le16(volumeBytes, localOnDisk2 + ZIP_LOCAL_NAME_LENGTH));
    const std::string device = "folder/aux.xx.bin";
    ASSERT_EQ(renamed.size(), device.size()) << renamed;
    Case cases[] = {
        {"wrong label", [&] { WriteBytes(label, {'P', 'K', 'B', 'A', 'C', 'K', '#', ' ', '0', '0', '3'}); },
         [&] { WriteBytes(label, {'P', 'K', 'B', 'A', 'C', 'K', '#', ' ', '0', '0', '2'}); }, "disk2's label is"},
        {"volume missing", [&] { RunProgram({"rm", volume}); }, [&] { WriteBytes(volume, volumeBytes); }, "disk2 has no setup.ZIP"},
        {"a local header's disk changed in the directory",
         [&] {
             std::vector<uint8_t> changed = ReadBytes(centralVolume);
             PutLe16(changed, centralOffset + ZIP_CENTRAL_DISK_START,
                     uint16_t(Le16(changed, centralOffset + ZIP_CENTRAL_DISK_START) + 1));
             WriteBytes(centralVolume, changed);
         },
         [&] { WriteBytes(centralVolume, centralBytes); }, "differ in the place"},
        // As in a single package: the entries' data, the local headers
        // against the directory, and the names.
        {"a data byte changed on disk 2",
         [&] {
             std::vector<uint8_t> changed = volumeBytes;
             changed[dataOnDisk2] ^= 0x01;
             WriteBytes(volume, changed);
         },
         [&] { WriteBytes(volume, volumeBytes); }, "the data does not match its CRC-32"},
        {"a local header's method changed",
         [&] {
             std::vector<uint8_t> changed = volumeBytes;
             PutLe16(changed, localOnDisk2 + ZIP_LOCAL_METHOD, ZIP_METHOD_DEFLATED);
             WriteBytes(volume, changed);
         },
         [&] { WriteBytes(volume, volumeBytes); }, "differ in the method"},
        {"a name made a device name in the local header and the directory",
         [&] {
             for (const std::string& path : {volume, centralVolume}) {
                 std::vector<uint8_t> changed = ReadBytes(path);
                 for (auto at = std::search(changed.begin(), changed.end(), renamed.begin(), renamed.end()); at != changed.end();
                      at = std::search(at + 1, changed.end(), renamed.begin(), renamed.end())) {
                     std::copy(device.begin(), device.end(), at);
                 }
                 WriteBytes(path, changed);
             }
         },
         [&] {
             WriteBytes(volume, volumeBytes);
             WriteBytes(centralVolume, centralBytes);
         },
         "AUX is a reserved device name on Windows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        RunResult checked = Sfx({"check", "--span-dir", dir, package});
        EXPECT_EQ(checked.exitCode, 1);
        EXPECT_NE(checked.err.find(c.reason), std::string::npos) << checked.out << checked.err;
        c.repair();
    }
    std::string single = folder + "/single.exe";
    ASSERT_EQ(Sfx({"build", "--stub", VELLOX_STUB64, "-o", single, VELLOX_SAMPLE}).exitCode, 0);
    RunResult unspanned = Sfx({"check", "--span-dir", dir, single});
    EXPECT_EQ(unspanned.exitCode, 1);
    EXPECT_NE(unspanned.err.find("the package is not spanned"), std::string::npos) << unspanned.err;
}

}  // namespace
