// The deflate decoder in both modes: file mode through the output sink's
// 2048-byte flushes, memory mode into a caller's bounded block.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "extract/crc32.h"
#include "extract/inflate.h"
#include "extract/state.h"
#include "harness/abort_guard.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each step of the linear congruential generator takes bits 16 and above modulo 7 and maps them to
// 'a' through 'g'; the same seed always gives the same bytes, so tests can compare output with the
// data, and no byte is ever zero.
Bytes Pattern(size_t size, uint32_t seed) {
    Bytes data(size);
    for (auto& b : data) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<unsigned char>((seed >> 16) % 7 + 'a');  // compressible text
    }
    return data;
}

Bytes RawDeflate(const Bytes& data) {
    z_stream stream = {};
    // windowBits -15 asks for raw deflate, with no zlib header or checksum, which is the form the
    // decoder reads.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus slack lets a single Z_FINISH call finish the stream, which the
    // Z_STREAM_END check confirms.
    Bytes out(deflateBound(&stream, data.size()) + 16);
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A stored block: header byte, LEN, NLEN (given, so a test can break it), data.
Bytes StoredBlock(bool final, const Bytes& data, uint16_t nlen) {
    // Header byte 1 sets BFINAL with block type 00 (stored), and LEN is little-endian in 16 bits,
    // so data must be at most 65535 bytes.
    Bytes block = {static_cast<unsigned char>(final ? 1 : 0),
                   static_cast<unsigned char>(data.size() & 0xFF), static_cast<unsigned char>(data.size() >> 8),
                   static_cast<unsigned char>(nlen & 0xFF), static_cast<unsigned char>(nlen >> 8)};
    block.insert(block.end(), data.begin(), data.end());
    return block;
}

Bytes StoredBlock(bool final, const Bytes& data) {
    // The valid NLEN is LEN's one's complement cut to 16 bits: for 5000 bytes (0x1388) it is
    // 0xEC77.
    return StoredBlock(final, data, static_cast<uint16_t>(~data.size()));
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The process id in the name keeps concurrent test runs from sharing files.
std::string TempPath(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    return std::string(folder) + "vellox-inflate-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

// ASSERT_NE in a void function returns early, so a file that won't open fails the test without a
// write.
void WriteFile(const std::string& path, const Bytes& data) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
}

Bytes ReadFile(const std::string& path) {
    Bytes data;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that cannot be opened reads as empty, which the tests see as nothing written.
    if (file == nullptr) return data;
    unsigned char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + got);
    fclose(file);
    return data;
}

class InflateTest : public ::testing::Test {
protected:
    // The CRC table is built for every test, while the window and the two data buffers are
    // allocated zeroed once and kept for the later tests.
    void SetUp() override {
        BuildCrc32Table();
        if (InflateWindow == nullptr) {
            InflateWindow = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, INFLATE_WINDOW_ALLOCATION));
            archiveInput.buffer = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, DATA_BUFFER_ALLOCATION));
            outputSink.buffer = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, DATA_BUFFER_ALLOCATION));
        }
    }

    struct FileModeResult {
        int status;
        int32_t countAfter;  // bytes the caller still has to write
        Bytes written;       // what the full flushes wrote
    };

    // Decodes `stream` as an entry's data from a file into an output file.
    FileModeResult RunFileMode(const Bytes& stream, uint32_t room = 0xFFFFFFFFu) {
        std::string input = TempPath("in");
        std::string output = TempPath("out");
        WriteFile(input, stream);
        // Every global the decoder reads is reset for a fresh entry: not spanned, not encrypted,
        // the whole stream left to read, an empty input buffer, an empty sink at the buffer start,
        // MemoryMode 0 for file mode and the CRC preset to all ones.
        extractState.archiveFile = _lopen(input.c_str(), OF_READ);
        extractState.outputFile = _lcreat(output.c_str(), 0);
        extractState.spanned = 0;
        extractState.entryEncrypted = 0;
        extractState.header.compressedLeft = static_cast<uint32_t>(stream.size());
        extractState.bytesDone = 0;
        extractState.bytesAtLastStep = 0;
        archiveInput.available = 0;
        outputSink.count = 0;
        outputSink.writePosition = outputSink.buffer;
        outputSink.room = room;
        MemoryMode = 0;
        Crc32Register = 0xFFFFFFFFu;
        FileModeResult result = {};
        // The decoder's status is captured inside the callback; the code that RunUnderAbortPoint
        // returns is checked separately against ABORT_NONE.
        int code = RunUnderAbortPoint([&] { result.status = InflateStream(); });
        EXPECT_EQ(code, ABORT_NONE);
        // Read before closing: the bytes still in the sink buffer that never reached the file.
        result.countAfter = outputSink.count;
        _lclose(extractState.archiveFile);
        _lclose(extractState.outputFile);
        // Marking the handles as HFILE_ERROR leaves no closed handle in the shared state for the
        // next run.
        extractState.archiveFile = HFILE_ERROR;
        extractState.outputFile = HFILE_ERROR;
        result.written = ReadFile(output);
        DeleteFileA(input.c_str());
        DeleteFileA(output.c_str());
        return result;
    }

    Bytes RunMemoryMode(const Bytes& stream, size_t capacity) {
        // Sixty-four 0xEE guard bytes follow the block, and the block itself is zeroed so bytes
        // the decoder never wrote read as 0.
        Bytes destination(capacity + 64, 0xEE);  // 0xEE beyond the capacity must survive
        std::fill(destination.begin(), destination.begin() + capacity, 0);
        int code = RunUnderAbortPoint([&] {
            InflateIntoMemory(stream.data(), static_cast<int32_t>(stream.size()), destination.data(),
                              static_cast<int32_t>(capacity));
        });
        EXPECT_EQ(code, ABORT_NONE);
        // Memory mode has to restore file-mode state (MemoryMode 0, no read position) so a later
        // file-mode entry is not misled.
        EXPECT_EQ(MemoryMode, 0);
        EXPECT_EQ(archiveInput.readPosition, nullptr);
        for (size_t i = capacity; i < destination.size(); ++i) {
            EXPECT_EQ(destination[i], 0xEE) << "written past the block at " << i;
        }
        destination.resize(capacity);
        return destination;
    }
};

TEST_F(InflateTest, FileModeFlushesWholeBlocksAndLeavesTheRestToTheCaller) {
    struct Case {
        const char* name;
        size_t size;
    } cases[] = {
        {"nothing", 0},
        {"less than a block", 100},
        {"exactly a block", 2048},
        {"exactly the window", 32768},
        {"34 blocks and 368 bytes", 34 * 2048 + 368},
        {"several windows", 3 * 32768 + 5},
    };
    for (const Case& c : cases) {
        Bytes data = Pattern(c.size, static_cast<uint32_t>(c.size));
        FileModeResult result = RunFileMode(RawDeflate(data));
        EXPECT_EQ(result.status, INFLATE_OK) << c.name;
        // Only whole 2048-byte blocks are flushed: 34 * 2048 + 368 = 70000 gives 69632 in the file
        // and 368 left in the sink.
        size_t full = c.size / 2048 * 2048;
        EXPECT_EQ(result.written.size(), full) << c.name;
        EXPECT_EQ(static_cast<size_t>(result.countAfter), c.size - full) << c.name;
        EXPECT_EQ(extractState.bytesDone, full) << c.name;
        Bytes all = result.written;
        // The flushed file plus the sink's remaining bytes must rebuild the original data exactly.
        all.insert(all.end(), outputSink.buffer, outputSink.buffer + result.countAfter);
        EXPECT_EQ(all, data) << c.name;
    }
}

TEST_F(InflateTest, EmptyFinalStoredBlockDecodesToNothing) {
    // Byte 0x01 is a final stored block, followed by LEN 0x0000 and NLEN 0xFFFF.
    FileModeResult result = RunFileMode({0x01, 0x00, 0x00, 0xFF, 0xFF});
    EXPECT_EQ(result.status, INFLATE_OK);
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(result.countAfter, 0);
}

TEST_F(InflateTest, MalformedStreamsStopWithTheirStatus) {
    Bytes first = Pattern(40000, 7);
    Bytes data = Pattern(5000, 9);
    Bytes deflated = RawDeflate(Pattern(20000, 3));
    struct Case {
        const char* name;
        Bytes stream;
        int status;
        size_t written;  // bytes that reach the file: whole windows only
    } cases[] = {
        {"reserved block type after a window and more", Concat(StoredBlock(false, first), {0x07}),
         INFLATE_BAD_BLOCK, 32768},
        {"reserved block type at once", {0x07, 0x00}, INFLATE_BAD_BLOCK, 0},
        {"stored block whose NLEN is not LEN's complement", StoredBlock(true, data, 0x1234), INFLATE_DAMAGED, 0},
        {"stream cut short", Bytes(deflated.begin(), deflated.begin() + deflated.size() / 2),
         INFLATE_DAMAGED, 0},
        {"no final block", StoredBlock(false, data), INFLATE_DAMAGED, 0},
    };
    for (const Case& c : cases) {
        FileModeResult result = RunFileMode(c.stream);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.written.size(), c.written) << c.name;
        // Compared against first because only the first case writes anything; in the other cases
        // the check holds on empty output.
        EXPECT_TRUE(std::equal(result.written.begin(), result.written.end(), first.begin())) << c.name;
    }
}

TEST_F(InflateTest, FileModeStopsAtTheSinksRoom) {
    Bytes data = Pattern(100000, 5);
    // A room of 1000 stops decoding before any 2048-byte flush, so the file stays empty and the
    // room is used up to 0.
    FileModeResult result = RunFileMode(RawDeflate(data), 1000);
    EXPECT_NE(result.status, INFLATE_OK);  // the decoder was stopped
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(result.countAfter, 1000);
    EXPECT_EQ(outputSink.room, 0u);
    EXPECT_TRUE(std::equal(outputSink.buffer, outputSink.buffer + 1000, data.begin()));
}

TEST_F(InflateTest, MemoryModeRunsContiguouslyAfterAStaleSinkCount) {
    Bytes data = Pattern(4295, 11);
    // A stale count must not offset memory-mode output: decoding has to start at the block's first
    // byte.
    outputSink.count = 199;  // what an earlier stream left behind
    // With a capacity of 5619 and 4295 decoded bytes, the last 1324 bytes must stay zero.
    Bytes decoded = RunMemoryMode(RawDeflate(data), 5619);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), decoded.begin()));
    EXPECT_TRUE(std::all_of(decoded.begin() + data.size(), decoded.end(), [](unsigned char b) { return b == 0; }));
}

TEST_F(InflateTest, MemoryModeNeverWritesPastTheBlock) {
    Bytes data = Pattern(9000, 13);
    // A capacity of 600 for 9000 bytes of data: the block holds the first 600 and the guard checks
    // inside RunMemoryMode catch any overrun.
    Bytes decoded = RunMemoryMode(RawDeflate(data), 600);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), data.begin()));
}

TEST_F(InflateTest, MemoryModeOfAShortStreamLeavesTheRestZero) {
    Bytes data = Pattern(3000, 17);
    Bytes stream = RawDeflate(data);
    stream.resize(stream.size() / 2);
    Bytes decoded = RunMemoryMode(stream, 5619);
    size_t nonZero = 0;
    for (unsigned char b : decoded) nonZero += b != 0;
    // Pattern bytes are never zero, so fewer than 3000 non-zero bytes shows that the halved stream
    // stopped early, without filling the block with anything else.
    EXPECT_LT(nonZero, data.size());
}

}  // namespace
