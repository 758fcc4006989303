// The extraction engine run in-process: hand-made ZIP records, a fresh folder
// per test, and a run of InitPackage and RunExtraction on an archive file the
// way start-up and the Unzip button make it, with a second thread of the UI
// driver answering the message boxes.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "harness/engine_session.h"
#include "tests/common/zip_records.h"
#include "tests/driver/ui_driver.h"

namespace engine_test {

// Files and folders.
void RemoveTree(const std::string& path);
std::string ReadBytes(const std::string& path);  // empty when missing
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
// Everything under `folder`, relative, sorted; folders end in "\".
std::vector<std::string> ListTree(const std::string& folder);

// Start-up's state, a package opened, an Unzip run: shared with the native build.
using engine_session::OpenPackage;
using engine_session::ResetEngine;
using engine_session::RunEngine;

struct RunResult {
    int code = -1;
    std::vector<driver::MessageBoxWindow> boxes;
};

// A test with the driver's scratch folder, which holds the archive, and
// "out" in it as the unzip-to folder.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return folder_ + "\\" + name; }
    std::string OutPath(const std::string& name) const { return out_ + "\\" + name; }

    // Closes the package, when one is open, and writes the archive file.
    void WriteArchive(const std::string& archive);
    // Writes the archive, opens it, runs the engine; the boxes are answered
    // with `answers` in order.
    RunResult Extract(const std::string& archive, std::vector<int> answers = {}, int overwrite = 1,
                      uint32_t archiveOffset = 0, uint32_t totalSize = 0);
    // A further run on the package already open.
    RunResult RunAgain(std::vector<int> answers = {}, int overwrite = 1);

    std::string folder_;
    std::string out_;
    std::string archivePath_;
};

// The message of string 36 for a read error with `code` on `packagePath`.
std::string ReadErrorText(const std::string& packagePath, int code);

}  // namespace engine_test
