// Zips a folder with libzip: names relative to the folder with forward
// slashes, every folder as an entry ending in "/", files deflated where that
// helps and stored where it does not, each with its modification time as its
// DOS date and time (local time, or with an epoch the earlier of it and the
// file's time, as UTC). Each folder's contents are sorted by name, and the
// stored Unix modes are fixed ones (only a file's execute bit is kept), so
// the same folder gives the same archive.
//
// A symbolic link is stored as the file or folder it points to when that
// lies inside the folder; one that leads outside is refused unless
// followLinks is set, and one that leads nowhere is refused. So are names the
// extractor would refuse (entry_names.h), all of them before anything is
// written.
#pragma once

#include <time.h>

#include <optional>
#include <string>
#include <vector>

#include "builder/zip/code_page.h"

class ProgressLine;

struct FolderZipRules {
    TargetCodePage codePage;
    bool followLinks = false;
};

// Writes the archive to zipPath. Files in skipped (compared by identity, not
// by name) are left out: the package being written may lie in the folder.
// Names that are UTF-8 and not plain ASCII are stored with bit 11 set; a
// warning for each other name that is not plain ASCII.
void ZipFolder(const std::string& folder, const std::string& zipPath, const std::vector<std::string>& skipped,
               std::optional<time_t> epoch, const FolderZipRules& rules, ProgressLine& progress,
               std::vector<std::string>& warnings);
