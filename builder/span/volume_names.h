// How the extractor finds the disks of a spanned set: each disk's label holds
// its number, and its volume file is named like the package with the last
// "." and what follows replaced by ".EXE" or ".ZIP" (appended when the name
// has no "."), in capitals, exactly as the extractor forms the name.
#pragma once

#include <string>

enum { SPAN_DISKS_MAX = 999 };  // a label "PKBACK# 001" has room for three digits

// The volume file's name for a package file name.
std::string VolumeFileName(const std::string& packageName, bool exeNaming);

// "PKBACK# 001" for disk 1.
std::string VolumeLabel(int disk);

// "disk1" for disk 1: the set's folder for that disk.
std::string DiskFolderName(int disk);

// The file Wine reads a drive's volume label from, in the drive's folder.
extern const char kLabelFileName[];
