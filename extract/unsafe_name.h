// The entry-name rule applied to the entry in progress.
#pragma once

#include <windows.h>

struct NameCodePage;

// The process's ANSI code page as the entry-name rule (format/entry_name.h) sees it.
const NameCodePage* AnsiNamePage();

// Judges entryPath, the stored name, by the entry-name rule: ends the run
// with the unsafe-name message when it is refused (nothing has been created
// for the entry yet), otherwise replaces it with its normalised form and
// returns true when it names a folder. A name stored as UTF-8 (wideName) is
// judged in UTF-16 and kept in wideTarget; bytes that are not UTF-8 are
// refused alike.
bool AcceptEntryName();

// Ends the run with the unsafe-name message naming outputName.
[[noreturn]] void RaiseUnsafeEntryName();

// Below the unzip-to folder, a symbolic link or junction on an entry's path,
// or at its target, would carry the entry outside the folder: ends the run
// with the unsafe-name message when `attributes`, from the look that the
// path's folders and the target get anyway, show one. Wine shows a Unix
// symbolic link to a folder so.
void RefuseLink(DWORD attributes);
