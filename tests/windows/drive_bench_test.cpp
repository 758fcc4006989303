// The drive bench itself, and disk labels read by the extractor's own
// ReadVolumeNumber through GetVolumeInformationA on the bench's drive A:.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "extract/volume.h"
#include "tests/common/engine_fixture.h"
#include "tests/driver/drive_bench.h"
#include "tests/driver/host_bridge.h"

namespace {

constexpr uint16_t kNoLabel = 0xFFFF;

class DriveBenchTest : public ::testing::Test {
protected:
    void SetUp() override { scratch_ = driver::ScratchFolder(); }
    void TearDown() override { driver::RemoveDisk(); }

    // A folder standing for a disk with this label and one file.
    std::string MakeDisk(const std::string& name, const std::string& label, const std::string& content) const {
        std::string folder = scratch_ + "\\" + name;
        CreateDirectoryA(folder.c_str(), nullptr);
        driver::SetDiskLabel(folder, label);
        engine_test::WriteBytes(folder + "\\disk.txt", content);
        return folder;
    }

    static std::string Label() {
        char label[32] = "unread";
        if (!GetVolumeInformationA(driver::kFloppyRoot, label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0)) {
            return "(no volume)";
        }
        return label;
    }

    std::string scratch_;
};

// Drive A: is a floppy drive, as the bench registers it for the mount
// manager, which reads the registry when the server starts. The manager is a
// 64-bit program: its view of the key, also from the i686 build, which would
// otherwise see the 32-bit one.
TEST_F(DriveBenchTest, DriveAIsAFloppyDrive) {
    EXPECT_EQ(GetDriveTypeA(driver::kFloppyRoot), static_cast<UINT>(DRIVE_REMOVABLE));
    char device[MAX_PATH] = "";
    ASSERT_NE(QueryDosDeviceA(driver::kFloppyDrive, device, sizeof device), 0u);
    EXPECT_EQ(std::string(device).rfind("\\Device\\Floppy", 0), 0u) << device;
    char type[32] = "";
    DWORD size = sizeof type;
    ASSERT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Wine\\Drives", "a:",
                           RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, type, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(type, "floppy");
}

// Inserting a disk moves the prefix's link and changes the label and the
// files that every program sees; removing it leaves no label.
TEST_F(DriveBenchTest, ChangingTheDisk) {
    std::string first = MakeDisk("first", "PKBACK# 007", "first disk");
    std::string second = MakeDisk("second", "SECOND", "second disk");
    for (const auto& [folder, label, content] :
         {std::tuple{first, "PKBACK# 007", "first disk"}, std::tuple{second, "SECOND", "second disk"}}) {
        SCOPED_TRACE(label);
        driver::InsertDisk(folder);
        EXPECT_EQ(Label(), label);
        EXPECT_EQ(engine_test::ReadBytes("A:\\disk.txt"), content);
        driver::HostResult link = driver::RunHost("readlink " + driver::ShellQuote(driver::PrefixPath() + "/dosdevices/a:"));
        EXPECT_EQ(link.output, driver::UnixPath(folder) + "\n");
    }
    driver::RemoveDisk();
    EXPECT_EQ(Label(), "");
    EXPECT_FALSE(engine_test::Exists("A:\\disk.txt"));
}

// A label names a disk of a set only as "PKBACK#", a separator ("." or a
// blank), and a number after it.
TEST_F(DriveBenchTest, ReadVolumeNumberOfLabels) {
    struct Case {
        const char* label;
        uint16_t number;
    } cases[] = {
        {"PKBACK# 001", 1},
        {"PKBACK#.7", 7},
        {"PKBACK# A12", 12},
        {"PKBACK#001", kNoLabel},    // no separator
        {"pkback# 001", kNoLabel},   // lower case
        {"PKBACK# 65537", 1},        // the low 16 bits
        {"PKBACK# 65535", kNoLabel},
        {"PKBACK# X", kNoLabel},     // a separator and no digit
        {"PKBACK#.", kNoLabel},
        {"DISK 1", kNoLabel},
        {"", kNoLabel},              // no label at all
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        driver::InsertDisk(MakeDisk("label" + std::to_string(++n), c.label, ""));
        ASSERT_EQ(Label(), c.label);
        EXPECT_EQ(ReadVolumeNumber(driver::kFloppyDrive), c.number);
    }
    driver::RemoveDisk();
    EXPECT_EQ(ReadVolumeNumber(driver::kFloppyDrive), kNoLabel);
}

}  // namespace
