// The entry-name rule applied to the entry in progress.
#pragma once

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
