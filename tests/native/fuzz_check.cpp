// libFuzzer: any bytes as a package for `check`. Bytes without the volume
// separator are one package file; with it, they are a spanned set: the
// package, then each volume file in turn, written into disk folders with
// their labels as `build --span` lays them out, and checked with --span-dir.
// The code page is chosen by the input, the password is "password".
//
//   scripts/fuzz fuzz_check 600
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "builder/base/errors.h"
#include "builder/commands/package_check.h"
#include "builder/package/package_header.h"
#include "builder/span/volume_names.h"
#include "builder_fuzz.h"

using namespace builder_fuzz;

namespace {

// Between the parts of a spanned set's input (tests/fixtures/fuzz-builder).
const char kVolumeSeparator[] = "%VOLUME%";
const char kPackageName[] = "SETUP.EXE";
enum { VOLUMES_MAX = 32 };  // more disks show nothing new, only cost time

std::vector<std::vector<uint8_t>> SplitVolumes(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> parts(1);
    const uint8_t* end = data + size;
    const uint8_t* at = data;
    for (;;) {
        const uint8_t* found = std::search(at, end, kVolumeSeparator, kVolumeSeparator + strlen(kVolumeSeparator));
        parts.back().assign(at, found);
        if (found == end) return parts;
        at = found + strlen(kVolumeSeparator);
        parts.emplace_back();
    }
}

std::string Folder(const std::string& path) {
    mkdir(path.c_str(), 0777);
    return path;
}

// Lays the set out as the builder writes it; returns the package's path.
std::string WriteSet(const std::string& set, const std::vector<std::vector<uint8_t>>& parts) {
    const std::vector<uint8_t>& package = parts[0];
    std::vector<size_t> magic = FindHeaderMagic(package.data(), package.size(), 1);
    bool exeVolumes = !magic.empty() && package.size() - magic[0] >= sizeof(SfxHeader) &&
                      (ReadSfxHeader(&package[magic[0]]).flags & SFX_ALL_VOLUMES_EXE) != 0;
    Folder(set);
    std::string first = Folder(set + "/" + DiskFolderName(1));
    WriteFile(first + "/" + kPackageName, package);
    // With exeVolumes disk 1's part lies in the package; the volumes start with disk 2.
    int disk = exeVolumes ? 2 : 1;
    for (size_t i = 1; i < parts.size(); ++i, ++disk) {
        std::string folder = Folder(set + "/" + DiskFolderName(disk));
        WriteFile(folder + "/" + VolumeFileName(kPackageName, exeVolumes), parts[i]);
        std::string label = VolumeLabel(disk) + "\n";
        WriteFile(folder + "/" + kLabelFileName, reinterpret_cast<const uint8_t*>(label.data()), label.size());
    }
    std::string label = VolumeLabel(1) + "\n";
    WriteFile(first + "/" + kLabelFileName, reinterpret_cast<const uint8_t*>(label.data()), label.size());
    return first + "/" + kPackageName;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& run = NewScratch();
    std::vector<std::vector<uint8_t>> parts = SplitVolumes(data, size);
    if (parts.size() > VOLUMES_MAX) return 0;
    CheckOptions options;
    options.codePage = ChosenCodePage(Choice(data, size));
    options.password = "password";
    if (parts.size() == 1) {
        options.package = run + "/" + kPackageName;
        WriteFile(options.package, parts[0]);
    } else {
        options.spanDir = run + "/set";
        options.package = WriteSet(options.spanDir, parts);
    }
    std::ostream discarded(nullptr);
    try {
        CheckPackage(options, discarded);
    } catch (const Refusal&) {
        // A file that cannot be read; the check reports that as a refusal.
    }
    return 0;
}
