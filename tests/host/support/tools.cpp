/*
 * Helpers for host tests: running programs, reading and writing files, listing folders, and
 * little-endian access to byte vectors. RunProgram forks a child with stdin taken from /dev/null
 * and stdout and stderr sent to temporary files under VELLOX_TEST_TMP, waits for it, then reads
 * those files back and deletes them. Shell and Sfx are thin wrappers over it. TestFolder uses it
 * to give each test a fresh, empty folder named after the test.
 */
#include "support/tools.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ListBelow(const std::string& root, const std::string& prefix, std::vector<std::string>& files) {
    for (const std::string& name : ListFolder(root + "/" + prefix)) {
        std::string relative = prefix.empty() ? name : prefix + "/" + name;
        struct stat st;
        // stat follows symlinks, so a link to a folder is descended into like a folder.
        if (stat((root + "/" + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            ListBelow(root, relative, files);
        } else {
            files.push_back(relative);
        }
    }
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& args, const std::string& cwd) {
    static int counter = 0;
    mkdir(VELLOX_TEST_TMP, 0755);
    // The pid and a call counter keep capture files from different calls and test processes apart.
    std::string base = std::string(VELLOX_TEST_TMP) + "/run-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::string outPath = base + ".out", errPath = base + ".err";
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit code 126 reports a failed redirection or chdir, and 127 a failed exec, just as a
        // shell would.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    // A child killed by a signal reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

RunResult Shell(const std::string& command) { return RunProgram({"/bin/sh", "-c", command}); }

RunResult Sfx(const std::vector<std::string>& args) {
    std::vector<std::string> line{VELLOX_SFX};
    line.insert(line.end(), args.begin(), args.end());
    return RunProgram(line);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::string bytes = Slurp(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (!dir) return names;
    while (const dirent* item = readdir(dir)) {
        std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    // Sorted because readdir returns names in no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListFilesBelow(const std::string& path) {
    std::vector<std::string> files;
    ListBelow(path, "", files);
    return files;
}

std::string TestFolder() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterized test names contain '/', which would otherwise create subfolders.
    std::replace(name.begin(), name.end(), '/', '_');
    std::string folder = std::string(VELLOX_TEST_TMP) + "/" + name;
    // Deletes any folder left over from an earlier run before making a new one.
    RunProgram({"rm", "-rf", folder});
    RunProgram({"mkdir", "-p", folder});
    return folder;
}

// vector::at throws std::out_of_range on a read past the end rather than reading stray memory.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) { return Le16(b, at) | uint32_t(Le16(b, at + 2)) << 16; }

void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b.at(at) = uint8_t(v);
    b.at(at + 1) = uint8_t(v >> 8);
}

void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    PutLe16(b, at, uint16_t(v));
    PutLe16(b, at + 2, uint16_t(v >> 16));
}
