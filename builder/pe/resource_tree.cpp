// The resource section begins with the root directory. A directory is a
// 16-byte header whose last two 16-bit fields count its named and its
// numbered entries, followed by those 8-byte entries: a name (high bit set:
// the offset of a length-prefixed UTF-16 string) or a number, then an offset
// (high bit set: a directory one level down; clear: a 16-byte data entry
// holding the data's address, size and code page). Offsets count from the
// root. Three levels: type, name, language.
#include "builder/pe/resource_tree.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "builder/base/errors.h"
#include "builder/base/little_endian.h"

namespace {

enum : uint32_t { HIGH_BIT = 0x80000000u };
enum { DIRECTORY_SIZE = 16, ENTRY_SIZE = 8, DATA_ENTRY_SIZE = 16, LEVELS = 3, DATA_ALIGNMENT = 8 };
enum { MAX_RESOURCES = 4096, MAX_ENTRIES_VISITED = 65536 };

class TreeReader {
public:
    TreeReader(const uint8_t* file, size_t size, const PeImage& image, const PeSection& section)
        : file_(file), size_(size), image_(image), section_(section) {}

    void Directory(uint32_t offset, int level, Resource& path, std::vector<Resource>& out) {
        const uint8_t* at = Bytes(offset, DIRECTORY_SIZE);
        uint32_t count = uint32_t(GetLe16(at + 12)) + GetLe16(at + 14);
        const uint8_t* entries = Bytes(offset + DIRECTORY_SIZE, size_t(count) * ENTRY_SIZE);
        // Directories may share subdirectories: bound the walk, not just the output.
        visited_ += count;
        if (visited_ > MAX_ENTRIES_VISITED) throw Refusal("the resource tree holds too many entries");
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t nameField = GetLe32(entries + i * ENTRY_SIZE);
            uint32_t target = GetLe32(entries + i * ENTRY_SIZE + 4);
            ResourceKey key = Key(nameField);
            if (level == 0) path.type = key;
            if (level == 1) path.name = key;
            bool subdirectory = (target & HIGH_BIT) != 0;
            if (subdirectory != (level + 1 < LEVELS)) throw Refusal("the resource tree is not three levels deep");
            if (subdirectory) {
                Directory(target & ~HIGH_BIT, level + 1, path, out);
                continue;
            }
            if (key.named) throw Refusal("a resource language is a name, not a number");
            if (out.size() >= MAX_RESOURCES) throw Refusal("the resource tree holds too many entries");
            path.language = key.id;
            Data(target, path);
            out.push_back(path);
        }
    }

private:
    // n bytes at offset from the root, within the section's data in the file.
    const uint8_t* Bytes(uint64_t offset, size_t n) {
        uint64_t end = std::min<uint64_t>(section_.rawSize, section_.virtualSize ? section_.virtualSize : section_.rawSize);
        if (offset > end || n > end - offset || uint64_t(section_.rawOffset) + offset + n > size_) {
            throw Refusal("the resource tree points outside its section");
        }
        return file_ + section_.rawOffset + offset;
    }

    ResourceKey Key(uint32_t field) {
        ResourceKey key;
        if (!(field & HIGH_BIT)) {
            if (field > 0xFFFF) throw Refusal("a resource number is larger than 16 bits");
            key.id = uint16_t(field);
            return key;
        }
        key.named = true;
        uint32_t offset = field & ~HIGH_BIT;
        size_t length = GetLe16(Bytes(offset, 2));
        const uint8_t* text = Bytes(uint64_t(offset) + 2, length * 2);
        for (size_t i = 0; i < length; ++i) key.name.push_back(char16_t(GetLe16(text + i * 2)));
        return key;
    }

    // The data entry at offset: its address is an RVA anywhere in the image.
    void Data(uint32_t offset, Resource& resource) {
        const uint8_t* entry = Bytes(offset, DATA_ENTRY_SIZE);
        uint32_t address = GetLe32(entry), length = GetLe32(entry + 4);
        resource.codePage = GetLe32(entry + 8);
        for (const PeSection& s : image_.sections) {
            if (address < s.virtualAddress || address - s.virtualAddress > s.rawSize ||
                length > s.rawSize - (address - s.virtualAddress)) {
                continue;
            }
            uint64_t from = uint64_t(s.rawOffset) + (address - s.virtualAddress);
            if (from + length > size_) break;
            resource.data.assign(file_ + from, file_ + from + length);
            return;
        }
        throw Refusal("a resource's data lies outside the image's file");
    }

    const uint8_t* file_;
    size_t size_;
    const PeImage& image_;
    const PeSection& section_;
    size_t visited_ = 0;
};

void Pad(std::vector<uint8_t>& out, size_t alignment) {
    while (out.size() % alignment) out.push_back(0);
}

// One directory level being written: the keys below it in the loader's order.
template <typename Child>
using Level = std::map<ResourceKey, Child>;

}  // namespace

bool operator<(const ResourceKey& a, const ResourceKey& b) {
    // Named entries come first, in order of their names; then the numbers.
    if (a.named != b.named) return a.named;
    return a.named ? a.name < b.name : a.id < b.id;
}

bool operator==(const ResourceKey& a, const ResourceKey& b) {
    return a.named == b.named && (a.named ? a.name == b.name : a.id == b.id);
}

std::vector<Resource> ReadResources(const uint8_t* file, size_t size, const PeImage& image, const PeSection& section) {
    std::vector<Resource> out;
    Resource path;
    TreeReader(file, size, image, section).Directory(0, 0, path, out);
    return out;
}

std::vector<uint8_t> WriteResources(std::vector<Resource> resources, uint32_t sectionAddress) {
    std::stable_sort(resources.begin(), resources.end(), [](const Resource& a, const Resource& b) {
        return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
    });
    // The tree as levels of indices into resources: type -> name -> language.
    Level<Level<std::map<uint16_t, size_t>>> tree;
    for (size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        auto& languages = tree[r.type][r.name];
        if (!languages.emplace(r.language, i).second) throw Refusal("two resources share type, name and language");
    }

    // Sizes first: every directory, then the names, then the data entries, then the data.
    size_t directoryBytes = DIRECTORY_SIZE + tree.size() * ENTRY_SIZE;
    for (auto& type : tree) {
        directoryBytes += DIRECTORY_SIZE + type.second.size() * ENTRY_SIZE;
        for (auto& name : type.second) directoryBytes += DIRECTORY_SIZE + name.second.size() * ENTRY_SIZE;
    }
    std::vector<uint8_t> out(directoryBytes, 0);
    std::map<std::u16string, uint32_t> nameOffsets;
    auto nameOffset = [&](const ResourceKey& key) -> uint32_t {
        auto found = nameOffsets.find(key.name);
        if (found != nameOffsets.end()) return found->second;
        if (key.name.size() > 0xFFFF) throw Refusal("a resource name is too long");
        uint32_t at = uint32_t(out.size());
        AppendLe16(out, uint16_t(key.name.size()));
        for (char16_t c : key.name) AppendLe16(out, uint16_t(c));
        nameOffsets[key.name] = at;
        return at;
    };
    for (auto& type : tree) {
        if (type.first.named) nameOffset(type.first);
        for (auto& name : type.second) {
            if (name.first.named) nameOffset(name.first);
        }
    }
    Pad(out, DATA_ALIGNMENT);
    std::vector<uint32_t> dataEntry(resources.size());
    for (size_t i = 0; i < resources.size(); ++i) {
        dataEntry[i] = uint32_t(out.size());
        out.resize(out.size() + DATA_ENTRY_SIZE, 0);
    }
    for (size_t i = 0; i < resources.size(); ++i) {
        Pad(out, DATA_ALIGNMENT);
        uint8_t* entry = &out[dataEntry[i]];
        PutLe32(entry, sectionAddress + uint32_t(out.size()));
        PutLe32(entry + 4, uint32_t(resources[i].data.size()));
        PutLe32(entry + 8, resources[i].codePage);
        out.insert(out.end(), resources[i].data.begin(), resources[i].data.end());
    }
    Pad(out, DATA_ALIGNMENT);

    // Then the directories, each followed by the ones below it.
    size_t next = 0;
    auto directory = [&](size_t named, size_t numbered) {
        size_t at = next;
        PutLe16(&out[at + 12], uint16_t(named));
        PutLe16(&out[at + 14], uint16_t(numbered));
        next += DIRECTORY_SIZE + (named + numbered) * ENTRY_SIZE;
        return at;
    };
    auto keyField = [&](const ResourceKey& key) { return key.named ? nameOffset(key) | HIGH_BIT : uint32_t(key.id); };
    auto countNamed = [](const auto& level) {
        return size_t(std::count_if(level.begin(), level.end(), [](const auto& e) { return e.first.named; }));
    };
    size_t root = directory(countNamed(tree), tree.size() - countNamed(tree));
    size_t typeSlot = root + DIRECTORY_SIZE;
    for (auto& type : tree) {
        size_t names = directory(countNamed(type.second), type.second.size() - countNamed(type.second));
        PutLe32(&out[typeSlot], keyField(type.first));
        PutLe32(&out[typeSlot + 4], uint32_t(names) | HIGH_BIT);
        typeSlot += ENTRY_SIZE;
        size_t nameSlot = names + DIRECTORY_SIZE;
        for (auto& name : type.second) {
            size_t languages = directory(0, name.second.size());
            PutLe32(&out[nameSlot], keyField(name.first));
            PutLe32(&out[nameSlot + 4], uint32_t(languages) | HIGH_BIT);
            nameSlot += ENTRY_SIZE;
            size_t languageSlot = languages + DIRECTORY_SIZE;
            for (auto& language : name.second) {
                PutLe32(&out[languageSlot], language.first);
                PutLe32(&out[languageSlot + 4], dataEntry[language.second]);
                languageSlot += ENTRY_SIZE;
            }
        }
    }
    return out;
}
