// The folders of one run, known once. A target whose folders were all seen
// to be plain folders (made by the run, or found so: never a link) needs no
// look at them again, only its own create.
//
// What is known is a chain: the folders of the last target looked at, from
// the first below the root down, each watched for name changes among its own
// subfolders (a change notification, not over the subtree). A folder can be
// removed, renamed or replaced by a link only by a name change in the folder
// above it, so a folder stays known while every watch above it is quiet; a
// watch that fires drops every folder below the one it watches, and the next
// target looks at those again, as every target once did. The run's own new
// folders fire their parents' watches too, and are looked at once more.
// Where no watch can be had (a share that gives no notifications), nothing
// below is known.
#pragma once

#include <windows.h>

// Nothing known and no watch: at the start and the end of every run, and
// when a create finds a known folder gone.
void ForgetKnownFolders();

// Before a target's folders are looked at: drops what a fired watch no
// longer vouches for.
void LookForFolderChanges();

// True when the folder `path` (no final separator) is known in the same form.
bool IsKnownFolder(const char* path);
bool IsKnownFolder(const WCHAR* path);

// The folder `path` was just looked at (or made) and is a plain folder.
// Folders of the chain not in front of it are dropped; it joins the chain,
// and is known from now on, when its parent folder is known or is the root
// (`parentKnown`) and its watch starts. Returns whether it joined.
bool NoteKnownFolder(const char* path, bool parentKnown);
bool NoteKnownFolder(const WCHAR* path, bool parentKnown);
