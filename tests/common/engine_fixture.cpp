/*
 * Implements the fixture's file helpers on the Win32 ANSI file API, and the EngineTest steps that
 * feed an archive to the engine. SetUp derives the archive path and the "out" folder from the
 * driver's scratch folder. Extract writes the archive, closing any open package first, then opens
 * it with the given offset and total size and runs the engine through RunAgain. During the run an
 * answerer replies to the message boxes in order. TearDown resets the engine, so no package
 * carries over into the next test.
 */
#include "tests/common/engine_fixture.h"

#include <algorithm>

#include "tests/driver/host_bridge.h"

namespace engine_test {

// Depth-first: a folder's children are deleted before RemoveDirectoryA, which removes only empty
// folders; a missing path returns at once.
void RemoveTree(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name != "." && name != "..") RemoveTree(path + "\\" + name);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(path.c_str());
    } else {
        // Clearing the attributes first lets DeleteFileA remove a read-only file, which it would
        // otherwise refuse.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

std::string ReadBytes(const std::string& path) {
    std::string data;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return data;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
    CloseHandle(file);
    return data;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // ASSERT_* inside a void helper returns from the helper only, not from the calling test.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size()) << path;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// relative is either empty or ends in a backslash, so relative "d\" searches "root\d\*" and lists
// "d\a.txt"; each folder is pushed before its contents.
static void ListInto(const std::string& root, const std::string& relative, std::vector<std::string>& names) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((root + "\\" + relative + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            names.push_back(relative + name + "\\");
            ListInto(root, relative + name + "\\", names);
        } else {
            names.push_back(relative + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<std::string> ListTree(const std::string& folder) {
    std::vector<std::string> names;
    ListInto(folder, "", names);
    // Sorting removes any dependence on FindNextFileA's order, and "d\" sorts before "d\a.txt"
    // because it is a prefix of it.
    std::sort(names.begin(), names.end());
    return names;
}

void EngineTest::SetUp() {
    folder_ = driver::ScratchFolder();
    out_ = folder_ + "\\out";
    archivePath_ = folder_ + "\\archive.zip";
}

void EngineTest::TearDown() {
    // The package stays open between runs of one test only.
    ResetEngine();
}

void EngineTest::WriteArchive(const std::string& archive) {
    // Closes any open package before CREATE_ALWAYS rewrites the same file.
    ResetEngine();
    WriteBytes(archivePath_, archive);
}

RunResult EngineTest::Extract(const std::string& archive, std::vector<int> answers, int overwrite,
                              uint32_t archiveOffset, uint32_t totalSize) {
    WriteArchive(archive);
    int opened = OpenPackage(archivePath_, archiveOffset, totalSize);
    // EXPECT rather than ASSERT: a failed open is recorded, but the run still goes ahead and its
    // boxes are still collected.
    EXPECT_EQ(opened, 0) << "InitPackage failed on " << archivePath_;
    return RunAgain(std::move(answers), overwrite);
}

RunResult EngineTest::RunAgain(std::vector<int> answers, int overwrite) {
    RunResult result;
    // The answerer exists before RunEngine starts, so the first box already has a reply; Finish
    // returns the boxes that were seen.
    driver::BoxAnswerer answerer(std::move(answers));
    result.code = RunEngine(out_, overwrite);
    result.boxes = answerer.Finish();
    return result;
}

std::string ReadErrorText(const std::string& packagePath, int code) {
    // Must match the program's text exactly, including the two spaces after each full stop.
    return "Error reading " + packagePath + ".  Possible cause: bad disk or file transfer error. <" +
           std::to_string(code) + ">";
}

}  // namespace engine_test
