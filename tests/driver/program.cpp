// Starting a program of the test and waiting for its end.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"

namespace driver {

namespace {

// Exit code given to a program that the test left running.
constexpr UINT kLeftRunningExitCode = 0xDEAD;

// True only when the entry reads "name=..." with the name matched case-insensitively over its
// length; the size check keeps entry[name.size()] in range. For name "Path", "PATH=C:\x" matches,
// while "PATHEXT=.exe" does not, because entry[4] is 'E' rather than '='.
bool NamesVariable(const std::string& entry, const std::string& name) {
    return entry.size() > name.size() && entry[name.size()] == '=' &&
           _strnicmp(entry.c_str(), name.c_str(), name.size()) == 0;
}

// The test's environment with the changes applied, as CreateProcessA takes
// it: "name=value" strings, each ended by a NUL, and a NUL after the last.
std::string EnvironmentBlock(const std::vector<EnvironmentSetting>& changes) {
    // The test's current environment is copied string by string, so the system block can be freed
    // before any change is applied.
    std::vector<std::string> entries;
    LPCH strings = GetEnvironmentStringsA();
    // Each string ends with its own NUL, and an empty string (a NUL where an entry would begin)
    // ends the block.
    for (LPCH entry = strings; *entry != '\0'; entry += std::strlen(entry) + 1) {
        entries.emplace_back(entry);
    }
    FreeEnvironmentStringsA(strings);
    for (const EnvironmentSetting& change : changes) {
        // Every entry of this name is removed first. A later change to the same name therefore
        // replaces an earlier one, and duplicates of it vanish.
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const std::string& entry) { return NamesVariable(entry, change.name); }),
                      entries.end());
        // A change without a value only removes the variable; one with a value is appended after
        // the inherited entries.
        if (change.value) {
            entries.push_back(change.name + "=" + *change.value);
        }
    }
    std::string block;
    for (const std::string& entry : entries) {
        block += entry;
        block += '\0';
    }
    // The extra NUL after the last entry's own NUL ends the block.
    block += '\0';
    return block;
}

}  // namespace

// The read end of a program's standard error and what came through it.
struct Program::ErrorPipe {
    // Owned here and closed by the destructor; the child holds only the write end.
    HANDLE read = nullptr;
    // Guards text and done, which the draining thread writes and StandardError reads.
    std::mutex mutex;
    std::condition_variable closed;
    std::string text;
    bool done = false;

    ~ErrorPipe() { CloseHandle(read); }

    // Reads until the last write end has closed.
    void Drain() {
        char block[4096];
        DWORD got = 0;
        // The loop ends when ReadFile fails or returns zero bytes, which happens once every write
        // end has closed. Each block is appended under the lock, so a reader never sees half an
        // append.
        while (ReadFile(read, block, sizeof block, &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> lock(mutex);
            text.append(block, got);
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Set even when the loop ended on an error, so a waiter in StandardError always wakes once
        // draining stops.
        done = true;
        closed.notify_all();
    }
};

// name_ keeps the path as given; every DriverError this class throws starts with it.
Program::Program(const std::string& exePath, const StartOptions& options) : name_(exePath) {
    // Quoting the path keeps a path with spaces as one argument ahead of the arguments.
    std::string commandLine = "\"" + exePath + "\"";
    if (!options.arguments.empty()) {
        commandLine += " " + options.arguments;
    }
    // With no changes the block stays empty, and a null environment is passed below, so the
    // program inherits the test's environment.
    std::string environment = options.environment.empty() ? "" : EnvironmentBlock(options.environment);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    HANDLE errorWrite = nullptr;
    if (options.captureErrors) {
        errors_ = std::make_shared<ErrorPipe>();
        // The write end must be inheritable to reach the program as its standard error.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        if (!CreatePipe(&errors_->read, &errorWrite, &inherited, 0)) {
            throw DriverError("cannot make a pipe for standard error (error " + std::to_string(GetLastError()) + ")");
        }
        // The read end is made non-inheritable, so the program is handed only the write end.
        SetHandleInformation(errors_->read, HANDLE_FLAG_INHERIT, 0);
        // With STARTF_USESTDHANDLES, the input and output handles stay null from the zeroed
        // startup struct; only standard error is set.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdError = errorWrite;
    }
    PROCESS_INFORMATION started{};
    BOOL created = FALSE;
    // Under load Wine now and then fails a start with an internal error
    // before the program runs at all; a second start is then fine.
    for (int attempt = 0; attempt < 3 && !created; ++attempt) {
        // A retry happens only when the last failure's error is ERROR_INTERNAL_ERROR; any other
        // error stops at once. That allows at most three starts, 200 ms apart.
        if (attempt > 0) {
            if (GetLastError() != ERROR_INTERNAL_ERROR) break;
            Sleep(200);
        }
        // Handles are inherited only when capturing errors. The command line is passed as a
        // writable buffer, which CreateProcessA requires.
        created = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, options.captureErrors,
                                 options.beforeRun ? CREATE_SUSPENDED : 0,
                                 environment.empty() ? nullptr : &environment[0],
                                 options.folder.empty() ? nullptr : options.folder.c_str(), &startup, &started);
    }
    if (errorWrite != nullptr) {
        // Only the program holds the write end now: its end closes the pipe.
        CloseHandle(errorWrite);
    }
    if (!created) {
        throw DriverError("cannot start " + commandLine + (options.folder.empty() ? "" : " in " + options.folder) +
                          " (error " + std::to_string(GetLastError()) + ")");
    }
    process_ = started.hProcess;
    processId_ = started.dwProcessId;
    // The program was created suspended, so beforeRun runs before the program's first instruction.
    if (options.beforeRun) {
        try {
            options.beforeRun(started.dwThreadId);
        } catch (...) {
            // No object, so no destructor: the held program is ended here.
            TerminateProcess(started.hProcess, kLeftRunningExitCode);
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
            throw;
        }
        // The program runs only after beforeRun returned normally.
        ResumeThread(started.hThread);
    }
    // Only the process handle is kept; the thread handle is not needed after the resume.
    CloseHandle(started.hThread);
    if (errors_) {
        // The detached thread holds its own shared_ptr, so the pipe state outlives this object
        // while draining continues.
        std::thread([pipe = errors_] { pipe->Drain(); }).detach();
    }
}

// The moved-from object gets a null process_, so its destructor returns at once.
Program::Program(Program&& other) noexcept
    : process_(other.process_), processId_(other.processId_), name_(std::move(other.name_)),
      errors_(std::move(other.errors_)) {
    other.process_ = nullptr;
}

Program::~Program() {
    if (process_ == nullptr) {
        return;
    }
    // A zero wait is a poll. A program still running is ended with kLeftRunningExitCode and given
    // up to kDefaultTimeout to finish before the handle closes.
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, kLeftRunningExitCode);
        WaitForSingleObject(process_, kDefaultTimeout);
    }
    CloseHandle(process_);
}

// Errors of the free function are rethrown with the program's name in front.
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
    // Both a timeout and a failed wait throw, and the message lists the program's windows at that
    // moment.
    if (WaitForSingleObject(process_, timeout) != WAIT_OBJECT_0) {
        throw DriverError(name_ + ": still running " + Seconds(timeout) +
                          " after the test began to wait for its end\n" + DescribeWindows());
    }
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::string Program::StandardError(DWORD timeout) const {
    if (!errors_) {
        throw DriverError(name_ + ": started without a pipe for standard error");
    }
    std::unique_lock<std::mutex> lock(errors_->mutex);
    // With the predicate, wait_for returns false only when done is still false at the deadline.
    // The text is copied out while the lock is held.
    if (!errors_->closed.wait_for(lock, std::chrono::milliseconds(timeout), [&] { return errors_->done; })) {
        throw DriverError(name_ + ": standard error still open " + Seconds(timeout) + " after the test began to wait");
    }
    return errors_->text;
}

bool Program::HasEnded() const {
    return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0;
}

std::string Program::DescribeWindows() const {
    return driver::DescribeWindows(processId_);
}

}  // namespace driver
