#include "extract/inflate.h"

#include <windows.h>
#include <zlib.h>

#include "extract/input.h"
#include "extract/output.h"
#include "extract/state.h"
#include "startup/abort.h"

// The decoder's state is made once and kept until teardown: inflateBack
// starts every stream afresh, so a stream abandoned by an unwind leaves
// nothing that the next one depends on.
static z_stream decoder;
static unsigned char* decoderWindow;  // the window the state was made with

static voidpf AllocateDecoderMemory(voidpf, uInt items, uInt size) {
    if (size != 0 && items > 0x7FFFFFFFu / size) {
        return Z_NULL;
    }
    return LocalAlloc(LMEM_ZEROINIT, static_cast<SIZE_T>(items) * size);
}

static void FreeDecoderMemory(voidpf, voidpf block) {
    LocalFree(block);
}

// Hands the decoder what is left of the input block; in file mode the block
// is refilled from the entry's data. A memory stream is its whole input.
static unsigned SupplyInput(void*, z_const unsigned char** next) {
    if (archiveInput.available <= 0 && (MemoryMode || RefillInput() == 0)) {
        return 0;
    }
    unsigned count = static_cast<unsigned>(archiveInput.available);
    *next = const_cast<unsigned char*>(archiveInput.readPosition);
    archiveInput.readPosition += count;
    archiveInput.available = 0;
    return count;
}

// Copies `count` window bytes to the sink, in pieces that fill its buffer
// exactly before each flush.
static bool FlushWindow(unsigned count) {
    return PlaceOutput(InflateWindow, count);
}

// zlib hands out the window when it is full and, on every way out of a
// stream, whatever it holds. That last part reaches the output only when the
// stream ended well: bytes decoded since the window was last emptied are
// lost to a damaged stream.
static unsigned windowTail;

// The decoder stops as soon as the sink refuses bytes: nothing more can
// reach the file, so decoding further would only burn time.
static int DrainWindow(void*, unsigned char*, unsigned count) {
    if (count < INFLATE_WINDOW_SIZE) {
        windowTail = count;
        return 0;
    }
    return FlushWindow(count) ? 0 : 1;
}

int InflateStream() {
    if (decoderWindow != InflateWindow) {
        ReleaseInflate();
        decoder.zalloc = AllocateDecoderMemory;
        decoder.zfree = FreeDecoderMemory;
        decoder.opaque = Z_NULL;
        if (inflateBackInit(&decoder, 15, InflateWindow) != Z_OK) {
            RaiseFatalError("not enough memory");
        }
        decoderWindow = InflateWindow;
    }
    decoder.next_in = Z_NULL;
    decoder.avail_in = 0;
    windowTail = 0;
    int result = inflateBack(&decoder, SupplyInput, nullptr, DrainWindow, nullptr);
    if (result == Z_STREAM_END && !FlushWindow(windowTail)) {
        result = Z_BUF_ERROR;
    }
    if (decoder.next_in != Z_NULL && decoder.avail_in > 0) {
        // Give back what the decoder read ahead but did not use.
        archiveInput.readPosition = decoder.next_in;
        archiveInput.available = static_cast<int32_t>(decoder.avail_in);
    }
    FlushWholeSteps();
    if (result == Z_STREAM_END) {
        return INFLATE_OK;
    }
    if (result == Z_DATA_ERROR && decoder.msg != nullptr &&
        lstrcmpA(decoder.msg, "invalid block type") == 0) {
        return INFLATE_BAD_BLOCK;
    }
    return INFLATE_DAMAGED;
}

void InflateIntoMemory(const unsigned char* stream, int32_t length,
                       unsigned char* destination, int32_t capacity) {
    archiveInput.readPosition = stream;
    archiveInput.available = length;
    outputSink.writePosition = destination;
    outputSink.room = static_cast<uint32_t>(capacity);
    MemoryMode = 1;
    InflateStream();
    MemoryMode = 0;
    archiveInput.readPosition = nullptr;
    archiveInput.available = 0;
}

void ReleaseInflate() {
    if (decoderWindow != nullptr) {
        inflateBackEnd(&decoder);
        decoderWindow = nullptr;
    }
}
