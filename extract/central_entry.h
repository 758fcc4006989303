// The walker's reader of central directory entries.
#pragma once

// One central directory entry, passed over; its name is still read.
void SkipCentralEntry();
