/*
 * Runs one archive of any bytes through the engine inside a sandbox folder mapped as drive C, and
 * collects each broken rule as a line of text. RunArchive resets the layer, builds the sandbox
 * with the package and the kept file, opens and runs the package, then passes the layer's recorded
 * boxes and changes to CheckBoxes and CheckChanges and inspects the engine's leftover state. The
 * layer is shared global state, so Reset must come before MapDrive, and each Take call drains what
 * one run recorded. RemoveTree is shared with the native test fixture.
 */
#include "fuzz_run.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>

#include <set>
#include <sstream>
#include <vector>

#include "extract/state.h"
#include "harness/engine_session.h"
#include "harness/win32/layer.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/release.h"

namespace fuzz_run {

const char kPassword[] = "password";

namespace {

const char kFolder[] = "C:\\out";
const char kKeptFile[] = "C:\\out\\keep.txt";
const char kKeptContent[] = "older file, never lost\n";

// Fails when the file cannot be opened, when fewer than size bytes went out, or when closing
// fails; fclose runs even after a short write, so the handle is not kept open.
bool WriteFile(const std::string& unixPath, const void* data, size_t size) {
    FILE* file = fopen(unixPath.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

// An empty Unix path means the layer maps no drive for the Windows path, which counts as absent;
// lstat makes a link count by itself, not by its target.
bool Exists(const std::string& windowsPath) {
    struct stat status;
    std::string unix = layer::UnixPath(windowsPath);
    return !unix.empty() && lstat(unix.c_str(), &status) == 0;
}

// Entries come in readdir's order without "." and ".."; a folder that cannot be opened gives an
// empty list.
std::vector<std::string> Names(const std::string& unixFolder) {
    std::vector<std::string> names;
    DIR* folder = opendir(unixFolder.c_str());
    if (folder == nullptr) return names;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(folder);
    return names;
}

// Inside `folder`, or the folder itself; as Windows compares names.
bool IsInsideFolder(const std::string& fullPath, const std::string& folder) {
    // Only the folder's length of characters is compared, with ASCII lowercase folded to
    // uppercase; the path must then end or go on with a backslash, so C:\OUT\A and c:\out match
    // C:\out, but C:\outer does not.
    if (fullPath.size() < folder.size()) return false;
    for (size_t i = 0; i < folder.size(); ++i) {
        char a = fullPath[i], b = folder[i];
        if ((a >= 'a' && a <= 'z' ? a - 32 : a) != (b >= 'a' && b <= 'z' ? b - 32 : b)) return false;
    }
    return fullPath.size() == folder.size() || fullPath[folder.size()] == '\\';
}

const char* KindName(layer::ChangeKind kind) {
    switch (kind) {
        case layer::ChangeKind::CreateFile: return "create file";
        case layer::ChangeKind::CreateFolder: return "create folder";
        case layer::ChangeKind::CreateTemporary: return "create temporary";
        case layer::ChangeKind::Delete: return "delete";
        case layer::ChangeKind::MoveFrom: return "move from";
        case layer::ChangeKind::MoveTo: return "move to";
    }
    return "?";
}

void CheckBoxes(int result, const std::vector<layer::Box>& boxes, std::ostringstream& faults) {
    // Overwrite 1, no input, no disks to ask for: only a fatal error shows a box.
    size_t expected = result == ABORT_NONE ? 0 : 1;
    // Any code other than ABORT_NONE or ABORT_FAILED is a fault by itself; the box count is still
    // checked, against one.
    if (result != ABORT_NONE && result != ABORT_FAILED) {
        faults << "the run ended with code " << result << "\n";
    }
    if (boxes.size() != expected) {
        faults << boxes.size() << " boxes after a run that ended with " << result << "\n";
    }
    for (const layer::Box& box : boxes) {
        // An error box must carry the extractor's caption, a type of exactly MB_ICONERROR and some
        // text.
        if (box.caption != "Vellox Self-Extractor" || box.type != MB_ICONERROR || box.text.empty()) {
            faults << "not an error box: \"" << box.caption << "\", \"" << box.text << "\", type "
                   << box.type << "\n";
        }
    }
}

}  // namespace

std::string CheckChanges(const std::vector<layer::Change>& changes, const std::string& folder,
                         const std::vector<std::string>& existingFiles) {
    std::ostringstream faults;
    // files starts with the files that existed before the run; temporaries holds the temporary
    // files this run made and has not yet deleted or moved away.
    std::set<std::string> files(existingFiles.begin(), existingFiles.end());
    std::set<std::string> temporaries;
    for (const layer::Change& change : changes) {
        // The folder rule is checked for every change, even one that was not done, so an attempt
        // outside already counts.
        if (!IsInsideFolder(change.path, folder)) {
            faults << KindName(change.kind) << " outside the folder: " << change.path << "\n";
        }
        // A change that failed leaves both sets as they were.
        if (!change.done) continue;
        switch (change.kind) {
            case layer::ChangeKind::CreateFile:
                // Creating a file over one that exists is allowed only when it is a temporary this
                // run made: a CreateFile on C:\out\keep.txt is a fault, while writing to a
                // CreateTemporary path is not.
                if (files.count(change.path) && !temporaries.count(change.path)) {
                    faults << "an existing file written in place: " << change.path << "\n";
                }
                files.insert(change.path);
                break;
            case layer::ChangeKind::CreateTemporary:
                temporaries.insert(change.path);
                files.insert(change.path);
                break;
            // A move's target becomes an existing file, so a later CreateFile on it counts as
            // writing in place.
            case layer::ChangeKind::MoveTo:
                files.insert(change.path);
                break;
            case layer::ChangeKind::Delete:
            case layer::ChangeKind::MoveFrom:
                // Erasing from temporaries as well means that a temporary deleted or moved onto
                // its final name is not reported as left behind.
                files.erase(change.path);
                temporaries.erase(change.path);
                break;
            case layer::ChangeKind::CreateFolder:
                break;
        }
    }
    // Only temporaries still in the set at the end are looked up on disk; one that is already gone
    // passes.
    for (const std::string& temporary : temporaries) {
        if (Exists(temporary)) faults << "a temporary file left behind: " << temporary << "\n";
    }
    return faults.str();
}

void RemoveTree(const std::string& unixPath) {
    struct stat status;
    // A missing path is nothing to remove; lstat keeps a link from being followed, so only the
    // link itself is unlinked.
    if (lstat(unixPath.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
        // Children go first because rmdir removes only an empty folder.
        for (const std::string& name : Names(unixPath)) RemoveTree(unixPath + "/" + name);
        rmdir(unixPath.c_str());
    } else {
        unlink(unixPath.c_str());
    }
}

std::string RunArchive(const std::string& sandbox, const uint8_t* data, size_t size) {
    std::ostringstream faults;
    // The layer is reset and the sandbox removed first, so each run starts with no recorded state
    // and an empty folder.
    layer::Reset();
    RemoveTree(sandbox);
    mkdir(sandbox.c_str(), 0777);
    mkdir((sandbox + "/out").c_str(), 0777);
    layer::MapDrive('C', sandbox);
    if (!WriteFile(sandbox + "/package.zip", data, size) ||
        !WriteFile(sandbox + "/out/keep.txt", kKeptContent, sizeof kKeptContent - 1)) {
        return "the sandbox cannot be written: " + sandbox + "\n";
    }

    int opened = engine_session::OpenPackage("C:\\package.zip", 0, 1u << 20);
    if (opened != ABORT_NONE) {
        faults << "InitPackage failed with " << opened << "\n";
    } else {
        engine_session::EnterPassword(kPassword);
        int result = engine_session::RunEngine(kFolder, 1);
        // Boxes are taken right after the run, so every box counted belongs to this run.
        CheckBoxes(result, layer::TakeBoxes(), faults);
        // Whatever the outcome, the engine must have closed its output file and cleared the
        // temporary path.
        if (extractState.outputFile != HFILE_ERROR || extractState.temporaryPath[0] != '\0') {
            faults << "the run left an output file open or a temporary file pending\n";
        }
        if (abortPoint != nullptr || extractState.extracting != 0) {
            faults << "the run left its abort point or its flag behind\n";
        }
    }
    // Changes are checked whether or not the package opened, with keep.txt as the one file that
    // existed before.
    faults << CheckChanges(layer::TakeChanges(), kFolder, {kKeptFile});
    // The engine's buffers and resource store are released first, so the open counts show what
    // stays open after them.
    ReleaseBuffers();
    ReleaseResourceStore();
    if (layer::OpenFileCount() != 0 || layer::OpenSearchCount() != 0) {
        faults << layer::OpenFileCount() << " files and " << layer::OpenSearchCount()
               << " searches still open\n";
    }
    std::set<std::string> root;
    for (const std::string& name : Names(sandbox)) root.insert(name);
    // The sandbox root must end with exactly the two entries the run made; anything else was
    // written beside C:\out.
    if (root != std::set<std::string>{"out", "package.zip"}) {
        faults << "the sandbox holds other things than the package and the folder\n";
    }
    return faults.str();
}

}  // namespace fuzz_run
