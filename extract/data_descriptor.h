// The data descriptor behind an entry's data.
#pragma once

// True when the data descriptor at the file position, behind the entry's
// data, states the header's CRC-32 and uncompressed size. A writer that
// streams leaves both 0 in the header, which then describes an empty file.
// The file position stays where it was.
bool DescriptorAgrees();
