// The bridge from Windows tests to the Linux host: Wine starts Unix programs
// too, so a test can run shell commands (the package builder above all) and
// share files with them. Paths cross over through drive Z:, which Wine maps
// to the Unix root.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace driver {

// Milliseconds a host command may run unless the caller says otherwise.
constexpr DWORD kHostTimeout = 60000;

struct HostResult {
    int exitCode;
    std::string output;  // standard output and error, in the order written
};

// Runs a command line of /bin/sh on the host, in the Unix folder of the
// test's current folder, with no input; waits for it and returns its exit
// code and output. Throws when it runs longer than `timeout` (it is then
// killed) or cannot be started.
HostResult RunHost(const std::string& shellCommand, DWORD timeout = kHostTimeout);

// `text` as one word of a shell command line.
std::string ShellQuote(const std::string& text);

// "/work/a b" <-> "Z:\work\a b". UnixPath also takes other drives, which it
// asks Wine about; the path must then exist.
std::string WindowsPath(const std::string& unixPath);
std::string UnixPath(const std::string& windowsPath);

// A folder for the running test alone (scratch/<program>/<suite>.<test> in
// the test tree), emptied when the test first asks for it; both sides see it.
// Returns its Windows path.
std::string ScratchFolder();

// The Linux package builder and the stub beside these tests, as Unix paths.
std::string BuilderPath();
std::string StubPath();

// Runs "vellox-sfx build --stub <stub> <arguments...>" on the host; each
// argument is passed as one word, Unix paths as they are.
HostResult BuildPackage(const std::vector<std::string>& arguments, DWORD timeout = kHostTimeout);

}  // namespace driver
