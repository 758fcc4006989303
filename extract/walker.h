// One extraction run: the walk over the archive's records in file order.
#pragma once

// Walks the archive from its first record; returns 0 when the walk ended
// normally, or the code of the ExtractAbort that ended it (1 or 2).
int RunExtraction();

// Reads the records from the current position to the end record (in a
// spanned set, to the first central directory entry).
void WalkArchive();
