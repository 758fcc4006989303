/*
 * Builds spanned sets with vellox-sfx into disk folders under a scratch folder and walks the
 * program through their disk prompts. The layouts size the disk and the entries from disk 1's
 * package size, which PackageFileSize measures by building a one-disk probe set aside. BuildSet
 * then builds the real set and counts its disk folders. StartFromDiskOne and UnzipThroughAllDisks
 * insert each disk as its prompt comes. SetUp must run first, because it sets set_.
 */
#include "tests/common/span_fixture.h"

#include <cstdio>
#include <stdexcept>

#include "tests/common/engine_fixture.h"

namespace dialog_test {

const char kSetPackage[] = "setup.EXE";
const char kSetStartPath[] = "A:\\setup.EXE";

namespace {

// Passed as the span size of the probe set, whose package is read from disk1 only.
constexpr uint64_t kOneDisk = 0x7FFFFFFF;

std::string FormatPrompt(const std::string& format, int disk, const char* drive) {
    char text[512];
    // The format takes the disk number first and the drive second; longer text is cut at 511
    // characters.
    std::snprintf(text, sizeof text, format.c_str(), disk, drive);
    return text;
}

}  // namespace

// Where the builder puts things: the spanning marker first, then each local
// header of 30 bytes and its name in front of the entry's data.
constexpr uint64_t kMarkerSize = 4;
constexpr uint64_t kLocalHeaderSize = 30;
constexpr uint64_t kBlockSize = 2048;

Layout CrossingLayout(uint64_t packageSize) {
    std::string text = engine_test::Pattern(60000, 7);
    // Disk 1's room after the package is b.txt's deflated size less 6000, so b.txt runs about 6000
    // bytes onto disk 2. c.bin, stored and only 1000 bytes short of a disk, cannot fit in the rest
    // of disk 2 and runs onto disk 3.
    uint64_t diskSize = packageSize + engine_test::Deflate(text).size() - 6000;
    return {diskSize,
            {{"b.txt", text, true}, {"c.bin", Noise(diskSize - 1000, 3), false}, {"d.txt", "the last entry\r\n", true}}};
}

Layout ExactLayout(uint64_t packageSize) {
    // The local header plus a five-character name such as "a.bin".
    const uint64_t header = kLocalHeaderSize + 5;
    uint64_t room = 20000;
    // This rounds room up so that packageSize + room - header is a whole number of blocks.
    // Example: packageSize 50000 gives 69965 % 2048 = 333, so room becomes 20000 + 1715 = 21715,
    // and 71680 = 35 × 2048.
    room += (kBlockSize - (packageSize + room - header) % kBlockSize) % kBlockSize;
    uint64_t diskSize = packageSize + room;
    // a.bin's data takes the rest of disk 1 after the marker and its header. c.bin's data fills
    // disk 2 after its 35-byte header and then four more blocks on disk 3.
    return {diskSize,
            {{"a.bin", Noise(room - kMarkerSize - header, 5), false},
             {"c.bin", Noise(diskSize - header + 4 * kBlockSize, 6), false},
             {"d.txt", engine_test::Pattern(3000, 8), true}}};
}

std::string InsertDiskText(int disk) {
    return FormatPrompt(Text(1), disk, driver::kFloppyDrive);
}

std::string WrongLabelText(int disk) {
    return Text(4, std::to_string(disk));
}

void SpanTest::SetUp() {
    PackageTest::SetUp();
    set_ = Scratch("set");
}

void SpanTest::TearDown() {
    driver::RemoveDisk();
}

std::string SpanTest::Disk(int disk) const {
    return set_ + "\\disk" + std::to_string(disk);
}

std::string SpanTest::VolumeStart(int disk, const std::string& name) const {
    // The whole file is read and then cut to four bytes.
    return engine_test::ReadBytes(Disk(disk) + "\\" + name).substr(0, 4);
}

std::string SpanTest::MakeZipSource(const std::string& name, const std::vector<SourceEntry>& entries) const {
    std::vector<engine_test::ZipEntry> zipped;
    for (const SourceEntry& entry : entries) {
        engine_test::ZipEntry item;
        item.name = entry.name;
        item.content = entry.content;
        // Method 8 is deflate and 0 is stored.
        item.method = entry.deflated ? 8 : 0;
        zipped.push_back(item);
    }
    std::string path = Scratch(name);
    engine_test::WriteBytes(path, engine_test::Archive(zipped));
    return path;
}

uint64_t SpanTest::PackageFileSize(const std::vector<std::string>& options) const {
    std::string probe = Scratch("probe");
    std::vector<std::string> arguments = {"-o", "setup.exe", "--span", std::to_string(kOneDisk), "--span-dir",
                                          driver::UnixPath(probe), "--folder", out_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(driver::UnixPath(MakeSource("probe-src", {{"p.txt", "probe"}})));
    driver::HostResult built = driver::BuildPackage(arguments);
    if (built.exitCode != 0) {
        throw std::runtime_error("vellox-sfx refused the probe set: " + built.output);
    }
    // Only disk 1's package is measured; the probe folder is removed afterwards.
    std::string package = engine_test::ReadBytes(probe + "\\disk1\\" + kSetPackage);
    engine_test::RemoveTree(probe);
    return package.size();
}

int SpanTest::BuildSet(uint64_t diskSize, const std::vector<std::string>& options, const std::string& source) const {
    std::vector<std::string> arguments = {"-o", "setup.exe", "--span", std::to_string(diskSize), "--span-dir",
                                          driver::UnixPath(set_), "--folder", out_};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(driver::UnixPath(source));
    driver::HostResult built = driver::BuildPackage(arguments);
    if (built.exitCode != 0) {
        throw std::runtime_error("vellox-sfx refused the set: " + built.output);
    }
    int disks = 0;
    // Counts consecutive disk folders from disk1, so a gap ends the count, and with no disk1 the
    // count is 0.
    while (engine_test::IsFolder(Disk(disks + 1))) {
        ++disks;
    }
    return disks;
}

Layout SpanTest::BuildCrossingSet(const std::vector<std::string>& options) const {
    Layout layout = CrossingLayout(PackageFileSize({}));
    int disks = BuildSet(layout.diskSize, options, MakeZipSource("src.zip", layout.entries));
    // EXPECT, not ASSERT: a wrong disk count is reported, but the layout is still returned.
    EXPECT_EQ(disks, 3);
    return layout;
}

driver::Program SpanTest::StartFromDiskOne() const {
    driver::InsertDisk(Disk(1));
    return driver::Program(kSetStartPath);
}

driver::MessageBoxWindow SpanTest::WaitForDiskPrompt(const driver::Program& program, int disk) {
    driver::MessageBoxWindow box = program.WaitForMessageBox();
    ExpectBox(box, InsertDiskText(disk));
    EXPECT_EQ(box.ButtonIds(), (std::vector<int>{IDOK, IDCANCEL}));
    return box;
}

void SpanTest::UnzipThroughAllDisks(const driver::Program& program, const driver::DialogWindow& dialog, int lastDisk,
                                    size_t files, const std::string& password) const {
    dialog.Click(kUnzip);
    // An empty password means no password dialog is awaited.
    if (!password.empty()) {
        driver::DialogWindow prompt = program.WaitForDialog(kPasswordTitle);
        prompt.SetItemText(kPasswordField, password);
        prompt.Click(IDOK);
    }
    // Disk 1 is already in the drive. Each later disk is inserted before OK is pressed, so the
    // program finds it when it reads again.
    for (int disk = 2; disk <= lastDisk; ++disk) {
        SCOPED_TRACE("disk " + std::to_string(disk));
        driver::MessageBoxWindow prompt = WaitForDiskPrompt(program, disk);
        driver::InsertDisk(Disk(disk));
        prompt.Press(IDOK);
    }
    driver::MessageBoxWindow done = program.WaitForMessageBox();
    // String 21 carries the count of files unzipped.
    ExpectBox(done, Text(21, std::to_string(files)));
    done.Press(IDOK);
}

void SpanTest::ExpectUnzipped(const std::vector<SourceEntry>& entries) const {
    for (const SourceEntry& entry : entries) {
        EXPECT_TRUE(engine_test::ReadBytes(Out(entry.name)) == entry.content) << entry.name << " differs";
    }
}

}  // namespace dialog_test
