// Running programs and handling files from the tests.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs args[0] (found on PATH) with the arguments, in folder cwd when given,
// with standard input from /dev/null.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& cwd = "");
// Runs a shell command line.
RunResult Shell(const std::string& command);
// The builder itself.
RunResult Sfx(const std::vector<std::string>& args);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool Exists(const std::string& path);
// The names in a folder, without "." and "..", sorted.
std::vector<std::string> ListFolder(const std::string& path);
// Every file below a folder, as paths relative to it, sorted.
std::vector<std::string> ListFilesBelow(const std::string& path);

// A fresh folder for the running test, below the build tree; left in place
// afterwards so that a failure can be looked at.
std::string TestFolder();

uint16_t Le16(const std::vector<uint8_t>& b, size_t at);
uint32_t Le32(const std::vector<uint8_t>& b, size_t at);
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v);
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v);
