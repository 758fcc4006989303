#include "builder/zip/folder_zip.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "builder/base/errors.h"
#include "builder/base/progress_line.h"
#include "builder/zip/dos_time.h"
#include "builder/zip/entry_names.h"
#include "builder/zip/zip_reader.h"

namespace {

enum { BEST_COMPRESSION = 9 };
constexpr double PROGRESS_PRECISION = 0.001;  // of the whole, between two calls

// Unix modes as stored: only whether a file is executable is taken from the
// disk, so that umask and ownership do not change the package.
enum : uint32_t {
    STORED_FILE_MODE = 0100644,
    STORED_PROGRAM_MODE = 0100755,
    STORED_FOLDER_MODE = 040755,
    DOS_FOLDER_ATTRIBUTE = 0x10,
    ANY_EXECUTE = 0111,
};

using FileIdentity = std::pair<dev_t, ino_t>;

struct FolderItem {
    std::string name;  // in the archive; folders end in "/"
    std::string path;  // on disk
    time_t modified = 0;
    uint64_t size = 0;        // of a file
    bool executable = false;  // a file with an execute bit
};

struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

std::vector<std::string> SortedNames(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
    if (!dir) throw Refusal("cannot read the folder " + path);
    std::vector<std::string> names;
    while (const dirent* item = readdir(dir.get())) {
        std::string name = item->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a listing needs besides the folder being listed.
struct Listing {
    std::string root;  // the source folder, resolved: a link must lead below it
    bool followLinks = false;
    std::set<FileIdentity> skipped;
    std::set<FileIdentity> open;  // the folders being listed
};

// Refuses a link that leads nowhere, or outside the source folder unless
// links are to be followed.
void CheckLink(const std::string& itemPath, const Listing& listing) {
    char target[PATH_MAX];
    ssize_t length = readlink(itemPath.c_str(), target, sizeof target - 1);
    std::string stated = length < 0 ? std::string("?") : std::string(target, size_t(length));
    char resolved[PATH_MAX];
    if (realpath(itemPath.c_str(), resolved) == nullptr) {
        throw Refusal(itemPath + " is a symbolic link to " + stated + ", which does not exist: a link that leads nowhere cannot be stored");
    }
    std::string where = resolved;
    bool inside = where.compare(0, listing.root.size() + 1, listing.root + "/") == 0;
    if (!inside && !listing.followLinks) {
        throw Refusal(itemPath + " is a symbolic link to " + where +
                      ": links outside the source folder are not followed: use --follow-links to include " + where);
    }
}

// Lists the folder's contents depth first; symbolic links are taken as what
// they point to, and a link back to a folder being listed is refused.
void ListFolder(const std::string& path, const std::string& prefix, Listing& listing, std::vector<FolderItem>& items) {
    for (const std::string& name : SortedNames(path)) {
        std::string itemPath = path + "/" + name;
        struct stat st;
        if (lstat(itemPath.c_str(), &st) != 0) throw Refusal("cannot read " + itemPath);
        if (S_ISLNK(st.st_mode)) {
            CheckLink(itemPath, listing);
            if (stat(itemPath.c_str(), &st) != 0) throw Refusal("cannot read " + itemPath);
        }
        FileIdentity identity{st.st_dev, st.st_ino};
        if (listing.skipped.count(identity)) continue;
        if (S_ISDIR(st.st_mode)) {
            if (listing.open.count(identity)) throw Refusal(itemPath + " links back to a folder that contains it");
            items.push_back({prefix + name + "/", itemPath, st.st_mtime, 0, false});
            listing.open.insert(identity);
            ListFolder(itemPath, prefix + name + "/", listing, items);
            listing.open.erase(identity);
        } else if (S_ISREG(st.st_mode)) {
            int fd = ::open(itemPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw Refusal("cannot read " + itemPath);
            close(fd);
            items.push_back({prefix + name, itemPath, st.st_mtime, uint64_t(st.st_size), (st.st_mode & ANY_EXECUTE) != 0});
        } else {
            throw Refusal(itemPath + " is neither a file nor a folder");
        }
    }
}

[[noreturn]] void RefuseZip(zip_t* zip, const std::string& folder) {
    throw Refusal("cannot zip " + folder + ": " + zip_strerror(zip));
}

// libzip falls back to storing only for data it holds whole in its first
// buffer; larger files that deflate does not shrink are stored here.
void StoreWhereDeflateDoesNotHelp(const std::string& zipPath, const std::string& folder) {
    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(zipPath.c_str(), 0, &error));
    if (!zip) throw Refusal("cannot reopen " + zipPath);
    bool changed = false;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip.get(), 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &st) != 0) RefuseZip(zip.get(), folder);
        if (st.comp_method == ZIP_CM_DEFLATE && st.comp_size >= st.size) {
            if (zip_set_file_compression(zip.get(), zip_uint64_t(i), ZIP_CM_STORE, 0) != 0) RefuseZip(zip.get(), folder);
            changed = true;
        }
    }
    if (changed && zip_close(zip.get()) != 0) RefuseZip(zip.get(), folder);
    if (changed) zip.release();
}

// Turns libzip's fraction of the work into entries and bytes: libzip gives
// each entry an equal share of the fraction, in the order they were added.
class ZipProgress {
public:
    ZipProgress(const std::vector<FolderItem>& items, ProgressLine& line) : items_(items), line_(line) {
        for (const FolderItem& item : items) total_ += item.size;
        line_.Stage("zipping", items.size(), total_);
    }

    static void Callback(zip_t*, double fraction, void* state) { static_cast<ZipProgress*>(state)->Show(fraction); }

private:
    void Show(double fraction) {
        double position = fraction * double(items_.size());
        size_t whole = std::min(items_.size(), size_t(position));
        uint64_t bytes = 0;
        for (size_t i = 0; i < whole; ++i) bytes += items_[i].size;
        if (whole < items_.size()) bytes += uint64_t((position - double(whole)) * double(items_[whole].size));
        line_.Show(whole, std::min(bytes, total_));
    }

    const std::vector<FolderItem>& items_;
    ProgressLine& line_;
    uint64_t total_ = 0;
};

// A name that is UTF-8 and not plain ASCII; other names are stored as their
// bytes, which the extractor reads in the ANSI code page.
bool IsUtf8Name(const std::string& name) {
    std::u16string wide;
    return std::any_of(name.begin(), name.end(), [](char c) { return uint8_t(c) >= 0x80; }) &&
           Utf8ToUtf16(name, &wide);
}

// libzip sets bit 11 for a name it is told is UTF-8, and only then.
zip_flags_t NameEncoding(const std::string& name) {
    return IsUtf8Name(name) ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW;
}

uint32_t StoredAttributes(const FolderItem& item) {
    if (item.name.back() == '/') return STORED_FOLDER_MODE << 16 | DOS_FOLDER_ATTRIBUTE;
    return (item.executable ? STORED_PROGRAM_MODE : STORED_FILE_MODE) << 16;
}

}  // namespace

void ZipFolder(const std::string& folder, const std::string& zipPath, const std::vector<std::string>& skipped,
               std::optional<time_t> epoch, const FolderZipRules& rules, ProgressLine& progress,
               std::vector<std::string>& warnings) {
    Listing listing;
    listing.followLinks = rules.followLinks;
    for (const std::string& path : skipped) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) listing.skipped.insert({st.st_dev, st.st_ino});
    }
    struct stat top;
    char root[PATH_MAX];
    if (stat(folder.c_str(), &top) != 0 || realpath(folder.c_str(), root) == nullptr) {
        throw Refusal("cannot read the folder " + folder);
    }
    listing.root = root;
    listing.open.insert({top.st_dev, top.st_ino});
    std::vector<FolderItem> items;
    ListFolder(folder, "", listing, items);
    if (std::none_of(items.begin(), items.end(), [](const FolderItem& item) { return item.name.back() != '/'; })) {
        throw Refusal(folder + " holds no files");
    }
    // UTF-8 names that are not plain ASCII are flagged so, and the extractor
    // gives the files their names in any code page; plain ASCII names keep
    // the bytes every extractor reads alike.
    std::vector<StoredName> names;
    for (const FolderItem& item : items) {
        bool utf8 = IsUtf8Name(item.name);
        names.push_back({item.name, utf8 ? uint16_t(ZIP_FLAG_UTF8_NAME) : uint16_t(0)});
        if (!utf8 && std::any_of(item.name.begin(), item.name.end(), [](char c) { return uint8_t(c) >= 0x80; })) {
            warnings.push_back("entry " + QuoteName(item.name) +
                               ": the name is not UTF-8; it is stored as these bytes, which the extractor reads in "
                               "the user's ANSI code page (" + std::to_string(rules.codePage.number) +
                               " for this package)");
        }
    }
    RefuseBadNames(folder, names, rules.codePage);

    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) throw Refusal("cannot create " + zipPath);
    for (const FolderItem& item : items) {
        zip_int64_t index;
        if (item.name.back() == '/') {
            index = zip_dir_add(zip.get(), item.name.c_str(), NameEncoding(item.name));
        } else {
            zip_source_t* source = zip_source_file(zip.get(), item.path.c_str(), 0, -1);
            if (!source) RefuseZip(zip.get(), folder);
            index = zip_file_add(zip.get(), item.name.c_str(), source, NameEncoding(item.name));
            if (index < 0) {
                zip_source_free(source);
                RefuseZip(zip.get(), folder);
            }
            if (zip_set_file_compression(zip.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, BEST_COMPRESSION) != 0) {
                RefuseZip(zip.get(), folder);
            }
        }
        if (index < 0) RefuseZip(zip.get(), folder);
        DosDateTime stamp = epoch ? ToDosDateTime(std::min(item.modified, *epoch), DosZone::Utc)
                                  : ToDosDateTime(item.modified, DosZone::Local);
        if (zip_file_set_dostime(zip.get(), zip_uint64_t(index), stamp.time, stamp.date, 0) != 0 ||
            zip_file_set_external_attributes(zip.get(), zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, StoredAttributes(item)) != 0) {
            RefuseZip(zip.get(), folder);
        }
    }
    ZipProgress shown(items, progress);
    if (zip_register_progress_callback_with_state(zip.get(), PROGRESS_PRECISION, ZipProgress::Callback, nullptr, &shown) != 0) {
        RefuseZip(zip.get(), folder);
    }
    if (zip_close(zip.get()) != 0) RefuseZip(zip.get(), folder);
    zip.release();
    StoreWhereDeflateDoesNotHelp(zipPath, folder);
}
