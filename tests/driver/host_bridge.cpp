// Host commands through /bin/sh, path mapping between the two sides, and the
// per-test scratch folder.
//
// Wine starts a Unix program without a process handle and does not pass its
// exit code back, so a host command runs inside a small runner script that
// writes the output and the exit status to files of a run folder; the test
// waits for the status file, which appears (renamed into place) only when
// complete.
#include "tests/driver/host_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "tests/driver/ui_driver.h"
#include "tests/driver/window_access.h"

namespace driver {

namespace {

// Seconds the runner waits after TERM before it kills a command for good.
constexpr int kKillGrace = 5;

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") {
                continue;
            }
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
}

// Creates the folder and every missing folder above it.
void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
        CreateDirectoryA(path.substr(0, slash).c_str(), nullptr);
    }
    CreateDirectoryA(path.c_str(), nullptr);
    if (!Exists(path)) {
        throw DriverError("cannot create the folder " + path + " (error " + std::to_string(GetLastError()) + ")");
    }
}

void WriteTextFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary);
    file << contents;
    if (!file.flush()) {
        throw DriverError("cannot write " + path);
    }
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// A bench of another DPI (scripts/wine-env) has a Wine server of its own,
// whose process ids and tests coincide with those of the usual bench: it
// gets a root of its own.
std::string ScratchRoot() {
    char dpi[8] = "";
    DWORD length = GetEnvironmentVariableA("VELLOX_WINE_DPI", dpi, sizeof dpi);
    std::string bench = length > 0 && length < sizeof dpi ? std::string("\\dpi") + dpi : "";
    return WindowsPath(VELLOX_SCRATCH_ROOT) + bench;
}

// A fresh folder for one host command.
std::string NewRunFolder() {
    static std::atomic<unsigned> runs{0};
    std::string folder = ScratchRoot() + "\\host-runs\\" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++runs);
    RemoveTree(folder);
    MakeFolders(folder);
    return folder;
}

std::string CurrentFolder() {
    char folder[MAX_PATH + 1] = "";
    DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    return length > 0 && length < sizeof folder ? folder : "";
}

std::string SafeName(std::string name) {
    for (char& c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '_' || c == '-';
        if (!plain) {
            c = '_';
        }
    }
    return name;
}

// The test program's name: tests of different programs may share names.
std::string ProgramName() {
    char path[MAX_PATH + 1] = "";
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path - 1);
    std::string name(path, length < sizeof path ? length : 0);
    name = name.substr(name.find_last_of("\\/") + 1);
    return SafeName(name.substr(0, name.rfind('.')));
}

}  // namespace

std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string WindowsPath(const std::string& unixPath) {
    std::string path = unixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return !unixPath.empty() && unixPath[0] == '/' ? "Z:" + path : path;
}

std::string UnixPath(const std::string& windowsPath) {
    bool onZ = windowsPath.size() >= 2 && (windowsPath[0] == 'Z' || windowsPath[0] == 'z') && windowsPath[1] == ':';
    if (onZ) {
        std::string path = windowsPath.substr(2);
        for (char& c : path) {
            if (c == '\\') {
                c = '/';
            }
        }
        return path.empty() ? "/" : path;
    }
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    FARPROC entry = GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(entry));
    std::wstring wide(windowsPath.size() + 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    char* mapped = unixFileName != nullptr ? unixFileName(wide.c_str()) : nullptr;
    if (mapped == nullptr) {
        throw DriverError("Wine knows no Unix path for " + windowsPath);
    }
    std::string path = mapped;
    HeapFree(GetProcessHeap(), 0, mapped);
    return path;
}

HostResult RunHost(const std::string& shellCommand, DWORD timeout) {
    std::string folder = NewRunFolder();
    std::string unixFolder = UnixPath(folder);
    std::string status = ShellQuote(unixFolder + "/status");
    WriteTextFile(folder + "\\command.sh", shellCommand + "\n");
    WriteTextFile(folder + "\\runner.sh",
                  "exec 2>" + ShellQuote(unixFolder + "/runner.log") + "\n" +
                  "(cd " + ShellQuote(UnixPath(CurrentFolder())) + " && exec timeout -k " +
                  std::to_string(kKillGrace) + " " + std::to_string((timeout + 999) / 1000) + " /bin/sh " +
                  ShellQuote(unixFolder + "/command.sh") + ") </dev/null >" + ShellQuote(unixFolder + "/output") +
                  " 2>&1\n" +
                  "echo $? >" + ShellQuote(unixFolder + "/status.part") + "\n" +
                  "mv " + ShellQuote(unixFolder + "/status.part") + " " + status + "\n");

    std::string commandLine = "Z:\\bin\\sh \"" + unixFolder + "/runner.sh\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        throw DriverError("cannot start /bin/sh for the host command " + shellCommand + " (error " +
                          std::to_string(GetLastError()) + ")");
    }
    if (started.hProcess != nullptr) {
        CloseHandle(started.hProcess);
    }
    if (started.hThread != nullptr) {
        CloseHandle(started.hThread);
    }

    ULONGLONG begun = GetTickCount64();
    DWORD patience = timeout + (kKillGrace + 5) * 1000;
    if (!PollUntil(patience, [&] { return Exists(folder + "\\status"); })) {
        throw DriverError("the host command did not finish within " + Seconds(patience) + ": " + shellCommand +
                          "\nits output so far:\n" + ReadTextFile(folder + "\\output"));
    }
    HostResult result{std::stoi(ReadTextFile(folder + "\\status")), ReadTextFile(folder + "\\output")};
    RemoveTree(folder);
    const int kTimedOut = 124;  // the exit code of timeout(1) for a command it stopped
    if (result.exitCode == kTimedOut && GetTickCount64() - begun >= timeout) {
        throw DriverError("the host command ran longer than " + Seconds(timeout) + " and was stopped: " +
                          shellCommand + "\nits output:\n" + result.output);
    }
    return result;
}

std::string ScratchFolder() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? SafeName(std::string(test->test_suite_name()) + "." + test->name())
                                       : "outside-tests";
    std::string folder = ScratchRoot() + "\\" + ProgramName() + "\\" + name;
    static std::string prepared;
    if (prepared != name) {
        RemoveTree(folder);
        if (Exists(folder)) {
            // Names the ANSI code page cannot show are out of reach here.
            RunHost("rm -rf " + ShellQuote(UnixPath(folder)));
        }
        if (Exists(folder)) {
            throw DriverError("cannot empty the scratch folder " + folder);
        }
        MakeFolders(folder);
        prepared = name;
    }
    return folder;
}

std::string BuilderPath() {
    return VELLOX_BUILDER;
}

std::string StubPath() {
    return VELLOX_STUB;
}

HostResult BuildPackage(const std::vector<std::string>& arguments, DWORD timeout) {
    std::string command = ShellQuote(BuilderPath()) + " build --stub " + ShellQuote(StubPath());
    for (const std::string& argument : arguments) {
        command += " " + ShellQuote(argument);
    }
    return RunHost(command, timeout);
}

}  // namespace driver
