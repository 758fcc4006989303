// Zips a folder with libzip: names relative to the folder with forward
// slashes, every folder as an entry ending in "/", files deflated where that
// helps and stored where it does not, each with its modification time as its
// DOS date and time (local time). Each folder's contents are sorted by name,
// so the same folder gives the same archive.
#pragma once

#include <string>
#include <vector>

// Writes the archive to zipPath. Files in skipped (compared by identity, not
// by name) are left out: the package being written may lie in the folder.
void ZipFolder(const std::string& folder, const std::string& zipPath, const std::vector<std::string>& skipped);
