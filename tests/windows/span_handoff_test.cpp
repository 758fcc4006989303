// Run Vellox on a spanned package started from drive A:, with a recorder
// program registered as the archiver: the recorder writes down the command
// line it was started with.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/common/engine_fixture.h"
#include "tests/common/span_fixture.h"
#include "tests/driver/drive_bench.h"
#include "tests/driver/host_bridge.h"
#include "tests/driver/ui_driver.h"

namespace dialog_test {
namespace {

using driver::Program;

// Run Vellox names the volume files the run would read: the ".zip" name
// unless every volume is named .EXE.
TEST_F(SpanTest, RunVelloxHandsOverTheVolumeName) {
    const std::string recorder = driver::WindowsPath(VELLOX_RECORDER);
    const std::string record = Scratch("record.txt");
    const char kCommandKey[] = "vellox\\shell\\open\\command";
    std::string registered = recorder + " %1";
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "vellox");
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, kCommandKey, REG_SZ, registered.c_str(),
                           static_cast<DWORD>(registered.size())),
              ERROR_SUCCESS);
    struct Case {
        std::vector<std::string> options;
        std::string handedOver;
    } cases[] = {
        {{}, "A:\\setup.zip"},
        {{"--all-volumes-exe"}, "A:\\setup.EXE"},
    };
    int setNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handedOver);
        set_ = Scratch("set" + std::to_string(++setNumber));
        BuildCrossingSet(c.options);
        DeleteFileA(record.c_str());
        driver::InsertDisk(Disk(1));
        Program program(kSetStartPath, driver::StartOptions("", "", {{"VELLOX_RECORD", record}}));
        program.WaitForDialog().Click(kRunArchiver);
        EXPECT_EQ(program.WaitForExit(), 0u);
        driver::PollUntil(driver::kDefaultTimeout, [&] { return engine_test::Exists(record); });
        EXPECT_EQ(engine_test::ReadBytes(record), recorder + " \"" + c.handedOver + "\"");
    }
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "vellox");
}

}  // namespace
}  // namespace dialog_test
