// Spanned sets built by vellox-sfx into disk folders of the test's scratch
// folder, and run from drive A: of the drive bench, whose disk the tests
// change while the program waits at a prompt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/driver/drive_bench.h"

namespace dialog_test {

// The package as the set names it on disk 1, and as it is started.
extern const char kSetPackage[];    // "setup.EXE"
extern const char kSetStartPath[];  // "A:\setup.EXE"

// The text of the prompt for a disk: string 1 for the drive A:.
std::string InsertDiskText(int disk);
// The text of the prompt for an unreadable label: string 4.
std::string WrongLabelText(int disk);

// One entry of a hand-made source archive, whose layout the test knows to
// the byte: a local header of 30 bytes and the name, then the data.
struct SourceEntry {
    std::string name;
    std::string content;
    bool deflated;
};

// The entries of a set and the disk size that lays them out as the test
// wants them.
struct Layout {
    uint64_t diskSize;
    std::vector<SourceEntry> entries;
};

// For a package file of packageSize bytes on disk 1 (sets without
// --all-volumes-exe): b.txt, deflated, runs from disk 1's .ZIP volume about
// 6000 bytes onto disk 2; c.bin, stored, runs from there onto disk 3; d.txt
// follows it.
Layout CrossingLayout(uint64_t packageSize);
// a.bin fills disk 1's .ZIP volume to its last byte, so that the walker finds
// c.bin's header at the start of disk 2; c.bin's data then fills disk 2 in
// whole 2048-byte blocks, so that the block after them comes from disk 3 alone.
Layout ExactLayout(uint64_t packageSize);

class SpanTest : public PackageTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder of disk n of the set.
    std::string Disk(int disk) const;
    // The start of a volume file: its first four bytes.
    std::string VolumeStart(int disk, const std::string& name) const;

    // A .zip source holding the entries, stored or deflated as they say.
    std::string MakeZipSource(const std::string& name, const std::vector<SourceEntry>& entries) const;
    // The size of disk 1's package file for these options: a set that fits
    // on one disk, built aside.
    uint64_t PackageFileSize(const std::vector<std::string>& options) const;
    // vellox-sfx build -o setup.exe --span SIZE --span-dir <set> --folder
    // <out> <options> <source>; the number of disks. A refusal ends the test.
    int BuildSet(uint64_t diskSize, const std::vector<std::string>& options, const std::string& source) const;
    // The crossing layout as a set, which must come out as three disks.
    Layout BuildCrossingSet(const std::vector<std::string>& options = {}) const;

    // The program started from drive A: with disk 1 in it, and its dialog.
    driver::Program StartFromDiskOne() const;
    // Waits for the prompt for `disk` and checks it: string 1, OK/Cancel, no icon.
    static driver::MessageBoxWindow WaitForDiskPrompt(const driver::Program& program, int disk);
    // Presses Unzip (and, with a password, answers its dialog), then answers
    // the prompts for disks 2 to lastDisk by inserting each and pressing OK,
    // and checks the count of files unzipped.
    void UnzipThroughAllDisks(const driver::Program& program, const driver::DialogWindow& dialog, int lastDisk,
                              size_t files, const std::string& password = "") const;
    // Each entry under the unzip-to folder, byte for byte.
    void ExpectUnzipped(const std::vector<SourceEntry>& entries) const;

    std::string set_;
};

}  // namespace dialog_test
