// The drive bench: drive A: of the test prefix is a removable drive (the Wine
// bench declares it a floppy) whose disk is the Unix folder that the link
// $WINEPREFIX/dosdevices/a: points at, and whose volume label is the text of
// the ".windows-label" file in that folder.
//
// Wine's mount manager reads that label when it defines the drive and keeps
// it, so pointing the link elsewhere by hand changes the files but not the
// label. A disk is therefore changed through the mount manager itself: it
// points the link at the new folder and reads the new label, and from then on
// every label read and file open of any process sees the new disk.
//
// Only one test at a time may change the drive: tests that use it hold the
// CTest resource lock "floppy".
#pragma once

#include <string>

namespace driver {

// The drive as programs name it: "A:" and its root "A:\".
extern const char kFloppyDrive[];
extern const char kFloppyRoot[];

// The Unix path of the prefix the tests run in (WINEPREFIX).
std::string PrefixPath();

// Puts a folder, given by its Windows path, into drive A: as its disk.
void InsertDisk(const std::string& folder);

// Leaves drive A: without a disk: the bench's empty floppy folder, which has
// no label.
void RemoveDisk();

// Gives the disk that a folder stands for this label; an empty label
// removes the label file, so that the disk has none. Takes effect when the
// folder is inserted.
void SetDiskLabel(const std::string& folder, const std::string& label);

}  // namespace driver
