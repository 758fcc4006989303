// The --run text: its program by the Windows rules for a program name, and
// the rest as written, which the program receives byte for byte.
#include <gtest/gtest.h>

#include "builder/package/run_after.h"

namespace {

TEST(RunCommand, TheProgramAndTheRestAsWritten) {
    struct Case {
        std::string line;
        std::string program;
        std::string arguments;
    } cases[] = {
        {"setup.exe /S", "setup.exe", "/S"},
        {"  \"my setup.exe\"  a\tb ", "my setup.exe", "a\tb "},
        {"setup.exe /S /D=C:\\Program Files\\Trial Custom", "setup.exe", "/S /D=C:\\Program Files\\Trial Custom"},
        {"pkg.msi /qn INSTALLDIR=\"C:\\Program Files\\X\"", "pkg.msi", "/qn INSTALLDIR=\"C:\\Program Files\\X\""},
        {"a\\b.exe", "a\\b.exe", ""},
        {"\"unclosed name.exe", "unclosed name.exe", ""},
    };
    for (const Case& c : cases) {
        RunCommand command = SplitRunCommand(c.line);
        EXPECT_EQ(command.program, c.program) << c.line;
        EXPECT_EQ(command.arguments, c.arguments) << c.line;
    }
}

}  // namespace
