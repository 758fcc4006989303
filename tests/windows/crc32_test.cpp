// CRC-32 against zlib's, over inputs that cover the table and every split.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "extract/crc32.h"
#include "extract/state.h"

namespace {

// Presets the register to all ones, feeds the data through UpdateCrc32 in pieces of pieceSize and
// returns the complement, so any split must give zlib's result. Ten bytes in pieces of 3 go in as
// 3, 3, 3 and 1; empty data skips the loop and returns the complement of the preset, 0.
uint32_t ComputeInPieces(const std::vector<unsigned char>& data, size_t pieceSize) {
    Crc32Register = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size(); at += pieceSize) {
        size_t length = std::min(pieceSize, data.size() - at);
        UpdateCrc32(data.data() + at, static_cast<int32_t>(length));
    }
    return ~Crc32Register;
}

std::vector<unsigned char> Bytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

TEST(Crc32, MatchesZlibOverATableOfInputsAndSplits) {
    BuildCrc32Table();
    std::vector<unsigned char> everyByte(256);
    for (int i = 0; i < 256; ++i) everyByte[i] = static_cast<unsigned char>(i);
    std::vector<unsigned char> large(100000);
    // A fixed seed keeps the 100000 pseudo-random bytes the same on every run; each byte is bits
    // 16 to 23 of a linear congruential step.
    uint32_t state = 12345;
    for (auto& b : large) {
        state = state * 1103515245u + 12345u;
        b = static_cast<unsigned char>(state >> 16);
    }
    const std::vector<std::vector<unsigned char>> inputs = {
        {}, Bytes("a"), Bytes("123456789"), everyByte, std::vector<unsigned char>(5000, 0xFF), large,
    };
    for (const auto& input : inputs) {
        uint32_t expected = crc32(0, input.data(), static_cast<uInt>(input.size()));
        // A piece of input.size() + 1 feeds the whole input in one call; 65536 splits the large
        // input into 65536 and 34464 bytes.
        for (size_t piece : {size_t{1}, size_t{3}, size_t{2048}, size_t{65536}, input.size() + 1}) {
            EXPECT_EQ(ComputeInPieces(input, piece), expected)
                << "input of " << input.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Crc32, KnownValues) {
    BuildCrc32Table();
    EXPECT_EQ(ComputeInPieces({}, 1), 0u);  // the preset, complemented
    // 0xCBF43926 is the well-known CRC-32 check value of "123456789"; pieces of 4 split it as 4, 4
    // and 1.
    EXPECT_EQ(ComputeInPieces(Bytes("123456789"), 4), 0xCBF43926u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
}

TEST(Crc32, ZeroOrNegativeLengthLeavesTheRegister) {
    BuildCrc32Table();
    Crc32Register = 0x12345678u;
    unsigned char byte = 0x55;
    UpdateCrc32(&byte, 0);
    // A negative length must be treated like zero, not as a huge count.
    UpdateCrc32(&byte, -1);
    EXPECT_EQ(Crc32Register, 0x12345678u);
}

}  // namespace
