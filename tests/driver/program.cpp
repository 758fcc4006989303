// Starting a program of the test and waiting for its end.
#include <algorithm>
#include <cstring>

#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"

namespace driver {

namespace {

// Exit code given to a program that the test left running.
constexpr UINT kLeftRunningExitCode = 0xDEAD;

bool NamesVariable(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry[name.size()] == '=' &&
           _strnicmp(entry.c_str(), name.c_str(), name.size()) == 0;
}

// The test's environment with the changes applied, as CreateProcessA takes
// it: "name=value" strings, each ended by a NUL, and a NUL after the last.
std::string EnvironmentBlock(const std::vector<EnvironmentSetting>& changes) {
    std::vector<std::string> entries;
    LPCH strings = GetEnvironmentStringsA();
    for (LPCH entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
        entries.emplace_back(entry);
    }
    FreeEnvironmentStringsA(strings);
    for (const EnvironmentSetting& change : changes) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string& entry) { return NamesVariable(entry, change.name); }),
                      entries.end());
        if (change.value) {
            entries.push_back(change.name + "=" + *change.value);
        }
    }
    std::string block;
    for (const std::string& entry : entries) {
        block += entry;
        block += '\0';
    }
    block += '\0';
    return block;
}

}  // namespace

Program::Program(const std::string& exePath, const StartOptions& options) : name_(exePath) {
    std::string commandLine = "\"" + exePath + "\"";
    if (!options.arguments.empty()) {
        commandLine += " " + options.arguments;
    }
    std::string environment = options.environment.empty() ? "" : EnvironmentBlock(options.environment);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0,
                        environment.empty() ? nullptr : &environment[0],
                        options.folder.empty() ? nullptr : options.folder.c_str(), &startup, &started)) {
        throw DriverError("cannot start " + commandLine + (options.folder.empty() ? "" : " in " + options.folder) +
                          " (error " + std::to_string(GetLastError()) + ")");
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    processId_ = started.dwProcessId;
}

Program::Program(Program&& other) noexcept
    : process_(other.process_), processId_(other.processId_), name_(std::move(other.name_)) {
    other.process_ = nullptr;
}

Program::~Program() {
    if (process_ == nullptr) {
        return;
    }
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, kLeftRunningExitCode);
        WaitForSingleObject(process_, kDefaultTimeout);
    }
    CloseHandle(process_);
}

DialogWindow Program::WaitForDialog(const std::string& title, DWORD timeout) const {
    try {
        return driver::WaitForDialog(processId_, title, timeout);
    } catch (const DriverError& error) {
        throw DriverError(name_ + ": " + error.what());
    }
}

MessageBoxWindow Program::WaitForMessageBox(DWORD timeout) const {
    try {
        return driver::WaitForMessageBox(processId_, timeout);
    } catch (const DriverError& error) {
        throw DriverError(name_ + ": " + error.what());
    }
}

DWORD Program::WaitForExit(DWORD timeout) const {
    if (WaitForSingleObject(process_, timeout) != WAIT_OBJECT_0) {
        throw DriverError(name_ + ": still running " + Seconds(timeout) +
                          " after the test began to wait for its end\n" + DescribeWindows());
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

bool Program::HasEnded() const {
    return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

std::string Program::DescribeWindows() const {
    return driver::DescribeWindows(processId_);
}

}  // namespace driver
