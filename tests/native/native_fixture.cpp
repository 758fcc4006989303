/*
 * Gives each native engine test its own scratch folder mapped as drive C, runs one extraction with
 * scripted box answers, and reads, writes or lists files by their Windows paths. SetUp resets the
 * layer before mapping the drive, Extract resets the engine before each run, and TearDown resets
 * the engine and then expects no file or search to stay open before it resets the layer again.
 */
#include "native_fixture.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "extract/state.h"
#include "fuzz_run.h"
#include "harness/engine_session.h"
#include "resources/resource_store.h"

namespace native_test {

namespace {

// Walks the tree depth first, naming each entry relative to the listed folder with backslashes; a
// folder's name ends in a backslash and comes right before its contents, e.g. "sub\" then
// "sub\a.txt".
void ListInto(const std::string& unixFolder, const std::string& relative, std::vector<std::string>& names) {
    DIR* folder = opendir(unixFolder.c_str());
    if (folder == nullptr) return;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status;
        std::string path = unixFolder + "/" + name;
        if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            names.push_back(relative + name + "\\");
            ListInto(path, relative + name + "\\", names);
        } else {
            names.push_back(relative + name);
        }
    }
    closedir(folder);
}

}  // namespace

void NativeEngineTest::SetUp() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    mkdir(VELLOX_SCRATCH, 0777);
    // The folder is named after the suite and the test, e.g. Suite.Name, and removed first so
    // nothing from an earlier run of that test stays.
    root_ = std::string(VELLOX_SCRATCH) + "/" + test->test_suite_name() + "." + test->name();
    fuzz_run::RemoveTree(root_);
    mkdir(root_.c_str(), 0777);
    layer::Reset();
    layer::MapDrive('C', root_);
}

void NativeEngineTest::TearDown() {
    engine_session::ResetEngine();
    EXPECT_EQ(layer::OpenFileCount(), 0) << "files left open";
    EXPECT_EQ(layer::OpenSearchCount(), 0) << "searches left open";
    layer::Reset();
}

RunResult NativeEngineTest::Extract(const std::string& archive, const std::vector<int>& answers, int overwrite,
                                    const std::string& password) {
    engine_session::ResetEngine();
    WriteBytes(kPackage, archive);
    RunResult result;
    int opened = engine_session::OpenPackage(kPackage);
    EXPECT_EQ(opened, 0) << "InitPackage failed";
    // When the package does not open, the result stays default-built and the engine is not run.
    if (opened != 0) return result;
    engine_session::EnterPassword(password);
    // Boxes shown while opening are dropped, and the answers are queued after that, so they go to
    // the run's boxes and result.boxes holds only those.
    layer::TakeBoxes();
    layer::AnswerBoxes(answers);
    result.code = engine_session::RunEngine(kOut, overwrite);
    result.boxes = layer::TakeBoxes();
    return result;
}

std::string NativeEngineTest::ReadBytes(const std::string& windowsPath) {
    std::ifstream in(Unix(windowsPath), std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void NativeEngineTest::WriteBytes(const std::string& windowsPath, const std::string& bytes) {
    std::ofstream out(Unix(windowsPath), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << windowsPath;
}

bool NativeEngineTest::Exists(const std::string& windowsPath) {
    struct stat status;
    return lstat(Unix(windowsPath).c_str(), &status) == 0;
}

std::vector<std::string> NativeEngineTest::ListTree(const std::string& windowsFolder) {
    std::vector<std::string> names;
    ListInto(Unix(windowsFolder), "", names);
    // Sorted so the list does not depend on readdir's order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace native_test
