// Raw deflate decoding (no zlib or gzip wrapper) over zlib's inflateBack, with
// InflateWindow as its window. Input comes from ArchiveInput, output goes to
// OutputSink; MemoryMode decides what FlushOutput does with a full buffer.
#pragma once

#include <stdint.h>

enum InflateStatus {
    INFLATE_OK = 0,         // the final block is decoded and the window emptied
    INFLATE_DAMAGED = 1,    // any other malformation the decoder detects
    INFLATE_BAD_BLOCK = 2,  // a block of the reserved type 3
};

// Decodes one stream; returns an InflateStatus. No caller branches on it: in
// file mode the CRC check reports damage. No memory for the decoder's state:
// the fatal error "not enough memory".
int InflateStream();

// Decodes a complete stream held in memory into `destination` (zero-filled by
// the caller, `capacity` bytes), never writing past its end. Leaves MemoryMode
// clear and the input pointer none.
void InflateIntoMemory(const unsigned char* stream, int32_t length,
                       unsigned char* destination, int32_t capacity);

// Frees the decoder's state at teardown.
void ReleaseInflate();
