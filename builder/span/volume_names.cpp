/*
 * Forms the names that identify a set's disks: volume file names from the package name's stem,
 * label texts and disk folder names.
 */
#include "builder/span/volume_names.h"

#include <stdio.h>

const char kLabelFileName[] = ".windows-label";

std::string VolumeFileName(const std::string& packageName, bool exeNaming) {
    // rfind takes the last dot, so "setup.v2.exe" gives "setup.v2.EXE".
    size_t dot = packageName.rfind('.');
    std::string stem = dot == std::string::npos ? packageName : packageName.substr(0, dot);
    return stem + (exeNaming ? ".EXE" : ".ZIP");
}

std::string VolumeLabel(int disk) {
    char label[24];
    snprintf(label, sizeof label, "PKBACK# %03d", disk);
    return label;
}

std::string DiskFolderName(int disk) { return "disk" + std::to_string(disk); }
