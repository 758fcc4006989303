// The entry's modification time on its file.
#pragma once

// Stamps the open output file with the entry's MS-DOS date and time.
void SetOutputFileTime();
