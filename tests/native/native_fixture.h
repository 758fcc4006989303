// Native engine tests: a fresh folder per test, mapped as drive C:, holding
// the package file and the unzip-to folder C:\out; runs of the engine with
// the boxes answered from a script.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/win32/layer.h"

namespace native_test {

struct RunResult {
    int code = -1;
    std::vector<layer::Box> boxes;
};

class NativeEngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A Windows path on drive C: and its Unix counterpart.
    static std::string Unix(const std::string& windowsPath) { return layer::UnixPath(windowsPath); }

    // Writes `archive` as the package (archive offset 0), opens it and runs
    // the engine into C:\out; the boxes take `answers` in order.
    RunResult Extract(const std::string& archive, const std::vector<int>& answers = {}, int overwrite = 1,
                      const std::string& password = "");

    static std::string ReadBytes(const std::string& windowsPath);  // empty when missing
    static void WriteBytes(const std::string& windowsPath, const std::string& bytes);
    static bool Exists(const std::string& windowsPath);
    // Everything under the folder, relative, sorted, "\" separating; folders
    // end in "\".
    static std::vector<std::string> ListTree(const std::string& windowsFolder);

    std::string root_;  // the Unix folder that is drive C:

    static constexpr const char* kPackage = "C:\\package.zip";
    static constexpr const char* kOut = "C:\\out";
};

}  // namespace native_test
