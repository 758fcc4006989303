// The private temporary folder of a package built with --temp.
#pragma once

// Makes a new folder under the user's temporary folder, named at random and
// created only where nothing is (a new name when one exists), and makes it
// the unzip-to folder. False, after a message, when none can be made.
bool MakeTemporaryFolder();

// Deletes what the run listed as written there (files, then folders, the
// last made first), never through a link, then the folder itself. What
// cannot be deleted stays, and a message says where.
void RemoveTemporaryFolder();
