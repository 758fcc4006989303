// A package at the root of a drive, started from another folder of that
// drive: "." and relative unzip-to folders are the drive's root and folders
// below it, never the folder the caller stood in. Drive A: of the drive
// bench stands for the drive.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/driver/drive_bench.h"

namespace dialog_test {
namespace {

class DriveRoot : public PackageTest {
protected:
    void TearDown() override { driver::RemoveDisk(); }
};

TEST_F(DriveRoot, RelativeFoldersStartAtTheRoot) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string arguments;
        std::string unzipped;  // below the disk's folder
    } cases[] = {
        {"the package's folder", {"--folder", "."}, "-auto", ""},
        {"a relative folder on the command line", {}, "-auto rel", "rel\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string disk = Scratch("disk-" + std::to_string(&c - cases));
        CreateDirectoryA(disk.c_str(), nullptr);
        CreateDirectoryA((disk + "\\elsewhere").c_str(), nullptr);
        driver::SetDiskLabel(disk, "ROOT");
        std::string package = Build("root.exe", c.options, MakeSource("src", {{"a.txt", "at the root\r\n"}}));
        ASSERT_TRUE(CopyFileA(package.c_str(), (disk + "\\root.exe").c_str(), FALSE));
        driver::InsertDisk(disk);
        driver::Program program("A:\\root.exe", driver::StartOptions(c.arguments, "A:\\elsewhere"));
        EXPECT_EQ(program.WaitForExit(), 0u);
        EXPECT_EQ(engine_test::ReadBytes(disk + "\\" + c.unzipped + "a.txt"), "at the root\r\n");
        EXPECT_EQ(engine_test::ListTree(disk + "\\elsewhere"), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace dialog_test
