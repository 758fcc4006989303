/*
 * Builds and splits the command block: the strings in CommandStrings order, each followed by a
 * NUL. kPlaces supplies each string's own length limit, and the whole block is held to
 * COMMAND_BLOCK_MAX. The same table gives the check's labels and limits by index, which must lie
 * in 0 to COMMAND_STRING_COUNT-1.
 */
#include "builder/package/command_block.h"

#include "builder/base/errors.h"

namespace {

struct StringPlace {
    const char* label;
    const char* option;
    size_t max;  // 0: no place of its own, only the block's length limits it
};

// Indexed in CommandStrings order. The second string has no option and no place of its own, so
// only the block limit bounds it.
const StringPlace kPlaces[COMMAND_STRING_COUNT] = {
    {"folder", "--folder", COMMAND_FOLDER_MAX},
    {"skipped text", "", 0},
    {"message", "--message", COMMAND_STARTUP_MESSAGE_MAX},
    {"title", "--title", COMMAND_TITLE_MAX},
    {"info", "--info", COMMAND_INFO_MAX},
};

}  // namespace

const char* CommandStringLabel(int index) { return kPlaces[index].label; }

size_t CommandStringMax(int index) { return kPlaces[index].max; }

std::vector<uint8_t> MakeCommandBlock(const CommandStrings& strings) {
    std::vector<uint8_t> block;
    for (int i = 0; i < COMMAND_STRING_COUNT; ++i) {
        const std::string& text = strings[size_t(i)];
        if (kPlaces[i].max != 0 && text.size() > kPlaces[i].max) {
            throw Refusal(std::string(kPlaces[i].option) + " text is " + std::to_string(text.size()) +
                          " characters long; the extractor keeps at most " + std::to_string(kPlaces[i].max));
        }
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
    }
    // Terminators count toward the limit: five empty strings already take 5 bytes.
    if (block.size() > COMMAND_BLOCK_MAX) {
        throw Refusal("the texts of --folder, --message, --title and --info take " + std::to_string(block.size()) +
                      " bytes with their terminators; the extractor reads at most " + std::to_string(COMMAND_BLOCK_MAX));
    }
    return block;
}

bool SplitCommandBlock(const uint8_t* block, size_t size, CommandStrings* strings) {
    size_t at = 0;
    for (std::string& text : *strings) {
        size_t end = at;
        while (end < size && block[end] != 0) ++end;
        // A string with no NUL before the end makes the block invalid. Bytes after the last
        // terminator are ignored.
        if (end == size) return false;
        text.assign(block + at, block + end);
        at = end + 1;
    }
    return true;
}
