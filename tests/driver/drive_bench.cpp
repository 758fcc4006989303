/*
 * Points drive A: of the Wine prefix at a Unix folder through the mount manager's define-drive
 * request, and keeps the label file that this request reads. InsertDisk maps a Windows folder to
 * its Unix path and redefines the drive there; RemoveDisk deletes the label of the prefix's empty
 * floppy folder before redefining the drive to it. SetDiskLabel only writes or deletes the file,
 * so it has to run before the InsertDisk that should show the label. PrefixPath supplies the
 * prefix from WINEPREFIX and throws outside the bench.
 */
#include "tests/driver/drive_bench.h"

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <fstream>

#include "tests/driver/host_bridge.h"
#include "tests/driver/ui_driver.h"

namespace driver {

const char kFloppyDrive[] = "A:";
const char kFloppyRoot[] = "A:\\";

namespace {

// Looked for at the root of each disk folder.
const char kLabelFile[] = ".windows-label";

// Wine's extension of the mount manager that defines a drive by its Unix
// folder (winecfg uses it), with Wine's layout of its input.
const wchar_t kMountManager[] = L"\\\\.\\MountPointManager";
constexpr ULONG kMountManagerType = 'm';
// Device type 'm', function 32, buffered, needing read and write access: the code the define-drive
// request is sent with.
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(kMountManagerType, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

// Layout fixed at 32 bytes by the static_assert below; DefineFloppy leaves serial, fsType,
// unixDevice, deviceOffset and labelOffset at 0.
struct UnixDriveDefinition {
    ULONG size;  // of the whole input, the strings behind it included
    ULONG type;  // DRIVE_REMOVABLE: a floppy for A: and B:
    ULONG fsType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;  // of the Unix folder, from the start of the input
    USHORT deviceOffset;
    USHORT labelOffset;
};
static_assert(sizeof(UnixDriveDefinition) == 32, "Wine's struct mountmgr_unix_drive");

void DefineFloppy(const std::string& unixFolder) {
    // Header, then the folder's narrow bytes, then one NUL: for "/tmp/d" that is 32 + 6 + 1 = 39
    // bytes, size 39 and mountPointOffset 32.
    std::string input(sizeof(UnixDriveDefinition) + unixFolder.size() + 1, '\0');
    UnixDriveDefinition definition{};
    definition.size = static_cast<ULONG>(input.size());
    definition.type = DRIVE_REMOVABLE;
    definition.letter = L'a';
    definition.mountPointOffset = sizeof definition;
    std::memcpy(&input[0], &definition, sizeof definition);
    std::memcpy(&input[sizeof definition], unixFolder.c_str(), unixFolder.size());

    HANDLE manager = CreateFileW(kMountManager, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE) {
        throw DriverError("cannot open the mount manager (error " + std::to_string(GetLastError()) + ")");
    }
    DWORD returned = 0;
    BOOL defined = DeviceIoControl(manager, kDefineUnixDrive, &input[0], static_cast<DWORD>(input.size()), nullptr, 0,
                                   &returned, nullptr);
    // Taken before CloseHandle, which may overwrite the last error.
    DWORD error = GetLastError();
    CloseHandle(manager);
    if (!defined) {
        throw DriverError("the mount manager cannot point drive A: at " + unixFolder + " (error " +
                          std::to_string(error) + ")");
    }
}

}  // namespace

std::string PrefixPath() {
    char prefix[MAX_PATH];
    DWORD length = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    // 0 means unset; a length at or above the buffer is the size needed for a longer value; both
    // cases throw.
    if (length == 0 || length >= sizeof prefix) {
        throw DriverError("WINEPREFIX is not set: the tests run outside the Wine bench");
    }
    return prefix;
}

void InsertDisk(const std::string& folder) {
    DefineFloppy(UnixPath(folder));
}

void RemoveDisk() {
    // Its label file is deleted first so that the mount manager finds no label when it defines the
    // drive.
    std::string empty = PrefixPath() + "/floppy";
    SetDiskLabel(WindowsPath(empty), "");
    DefineFloppy(empty);
}

void SetDiskLabel(const std::string& folder, const std::string& label) {
    std::string path = folder + "\\" + kLabelFile;
    // A missing file is not an error here, since DeleteFileA's result is ignored.
    if (label.empty()) {
        DeleteFileA(path.c_str());
        return;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << label;
    // Write failures surface only here, at the flush.
    if (!file.flush()) {
        throw DriverError("cannot write the label file " + path);
    }
}

}  // namespace driver
