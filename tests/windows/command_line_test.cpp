// The command line in-process: the tail behind the program's name, "-info",
// and the AUTO / QUIET / NOAUTO switch with its folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "extract/state.h"
#include "harness/abort_guard.h"
#include "resources/resource_store.h"
#include "startup/command_line.h"
#include "startup/command_tail.h"
#include "startup/state.h"
#include "tests/driver/ui_driver.h"

namespace {

TEST(CommandTail, FollowsTheProgramName) {
    struct Case {
        const char* line;
        const char* tail;
    } cases[] = {
        {"pkg.exe", ""},
        {"pkg.exe -info", "-info"},
        {"pkg.exe  two", " two"},                       // only one blank is stepped over
        {"\"C:\\a b\\pkg.exe\" -info", " -info"},         // the blank after the quote stays
        {"\"C:\\a b\\pkg.exe -info", ""},                 // no closing quote: nothing follows
        {"\"\" x", " x"},
        {"", ""},
        {"p", ""},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        EXPECT_STREQ(FindCommandTail(&line[0]), c.tail) << "command line " << c.line;
    }
}

// Read before the built-in texts exist: the first switch only, any case.
TEST(QuietSwitch, IsTheFirstSwitchInAnyCase) {
    struct Case {
        const char* tail;
        bool quiet;
    } cases[] = {
        {"-quiet", true},        {"/QUIET", true},      {" -Quiet C:\\x", true}, {"-quietC:\\x", true},
        {"-quiet \"C:\\a b\"", true},
        {"-auto -quiet", false},  // only the first switch counts
        {"C:\\my-dir -quiet", false}, {"-quie", false}, {"quiet", false}, {"", false}, {"- quiet", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasQuietSwitch(c.tail), c.quiet) << "tail " << c.tail;
    }
}

class ParseCommandLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InflateWindow = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, INFLATE_WINDOW_ALLOCATION));
        archiveInput.buffer = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, DATA_BUFFER_ALLOCATION));
        outputSink.buffer = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, DATA_BUFFER_ALLOCATION));
        ASSERT_EQ(RunUnderAbortPoint([] { UnpackResources(); }), ABORT_NONE);
    }
};

TEST_F(ParseCommandLineTest, SetsTheUnattendedModeAndTheFolder) {
    const std::string longFolder = "C:\\" + std::string(257, 'x');  // 260 characters
    struct Case {
        std::string tail;
        int unattendedBefore;
        int unattended;
        std::string folder;  // the package's folder is "PKG"
    } cases[] = {
        {"-auto", 0, 1, "PKG"},
        {"/AUTO", 0, 1, "PKG"},
        {"-Auto", 0, 1, "PKG"},
        {" -auto", 0, 1, "PKG"},
        {"-noauto", 1, 0, "PKG"},
        {"/NoAutoX", 1, 0, "PKG"},
        {"-auto C:\\Temp\\Out", 0, 1, "C:\\Temp\\Out"},
        {"-auto c:\\temp", 0, 1, "c:\\temp"},                   // only the word is upper-cased
        {"-auto C:\\Temp\\Out -x", 0, 1, "C:\\Temp\\Out -x"},  // the whole rest of the line
        {"-auto   \"C:\\My Files\" -x", 0, 1, "C:\\My Files"},
        {"-auto \"C:\\My Files -x", 0, 1, "C:\\My Files -x"},  // no closing quote
        {"-autoabc", 0, 1, "ABC"},
        {"-autoC:\\Out1", 0, 1, "C:\\OUT1"},  // digits, colons and dots keep their values
        {"-AUTOMATIC", 0, 1, "MATIC"},
        {"-auto " + longFolder, 0, 1, longFolder},
        {"-x -auto", 0, 0, "PKG"},       // only the first switch counts
        {"C:\\my-dir -auto", 1, 1, "PKG"},  // its word DIR matches nothing
        {"-aut", 0, 0, "PKG"},
        {"-quiet", 0, 1, "PKG"},  // quiet is unattended, with AUTO's folder rules
        {"/QUIET C:\\Temp\\Out -x", 0, 1, "C:\\Temp\\Out -x"},
        {"-Quiet \"C:\\My Files\" -x", 0, 1, "C:\\My Files"},
        {"-quietC:\\Out1", 0, 1, "C:\\OUT1"},
        {"", 1, 1, "PKG"},
        {"no switch at all", 0, 0, "PKG"},
    };
    for (const Case& c : cases) {
        std::string tail = c.tail;
        lstrcpyA(unzipFolder, "PKG");
        unattendedSetting = c.unattendedBefore;
        ParseCommandLine(&tail[0]);
        EXPECT_EQ(unattendedSetting, c.unattended) << "tail " << c.tail;
        EXPECT_EQ(std::string(unzipFolder), c.folder) << "tail " << c.tail;
    }
}

// Anywhere, exactly so spelt, except inside the folder the AUTO or QUIET
// switch names.
TEST_F(ParseCommandLineTest, InfoOptionIsFoundAnywhereButInTheSwitchFolder) {
    struct Case {
        const char* tail;
        bool found;
    } cases[] = {
        {"-info", true},
        {" -info", true},
        {"x-infox", true},
        {"-auto \"C:\\x\" -info", true},  // after the quoted folder
        {"-info -auto C:\\x", true},
        {"-x -auto C:\\site-information", true},  // not the switch that counts
        {"-noauto C:\\site-information", true},
        {"-INFO", false},
        {"/info", false},
        {"-inf", false},
        {"", false},
        {"- info", false},
        {"-auto C:\\Data\\site-information", false},
        {"/AUTO C:\\x -info", false},  // the folder is the rest of the line
        {"-auto \"C:\\site-info\"", false},
        {"-autoC:\\x-info", false},  // a folder glued to the word
        {"-auto-info", false},
        {"-quiet C:\\Data\\site-information", false},
        {"/QUIET \"C:\\x\" -info", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasInfoOption(c.tail), c.found) << "tail " << c.tail;
    }
}

TEST_F(ParseCommandLineTest, RefusesAFolderLongerThanAPath) {
    struct Case {
        std::string tail;
    } cases[] = {
        {"-auto C:\\" + std::string(258, 'y')},
        {"-auto \"C:\\" + std::string(300, 'y') + "\" -x"},
    };
    for (const Case& c : cases) {
        std::string tail = c.tail;
        lstrcpyA(unzipFolder, "PKG");
        unattendedSetting = 1;
        driver::BoxAnswerer answerer({IDOK});
        ParseCommandLine(&tail[0]);
        std::vector<driver::MessageBoxWindow> boxes = answerer.Finish();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Vellox Self-Extractor");
        EXPECT_EQ(boxes[0].text, "Error in folder name specfied on the command line.");
        EXPECT_EQ(boxes[0].icon, driver::BoxIcon::Error);
        // Nothing is unzipped to a place the user did not name.
        EXPECT_EQ(unattendedSetting, 0);
        EXPECT_STREQ(unzipFolder, "PKG");
    }
}

// Quiet, no one can name another folder: a fatal error ends the program.
TEST_F(ParseCommandLineTest, QuietEndsAtAFolderLongerThanAPath) {
    std::string tail = "-quiet C:\\" + std::string(258, 'y');
    lstrcpyA(unzipFolder, "PKG");
    quietSetting = 1;
    exitCode = EXIT_COMPLETE;
    int code = RunUnderAbortPoint([&] { ParseCommandLine(&tail[0]); });
    quietSetting = 0;
    EXPECT_EQ(code, ABORT_FAILED);
    EXPECT_EQ(exitCode, EXIT_FAILED);
    EXPECT_STREQ(unzipFolder, "PKG");
}

}  // namespace
