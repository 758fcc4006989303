/*
 * Zips a folder in two passes. ListFolder walks it depth first into FolderItem records with each
 * folder's names sorted, and ZipFolder adds every record to a fresh libzip archive, deflating
 * files at level 9 and stamping each entry with its DOS time. StoreWhereDeflateDoesNotHelp then
 * reopens the closed archive and switches to storing any entry that deflate did not shrink.
 * Skipped paths and loop detection both compare (device, inode) pairs rather than paths, so other
 * names for the same file are still recognised. Any failure throws Refusal.
 */
#include "builder/folder_zip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "builder/dos_time.h"
#include "builder/errors.h"

namespace {

enum { BEST_COMPRESSION = 9 };

using FileIdentity = std::pair<dev_t, ino_t>;

struct FolderItem {
    std::string name;  // in the archive; folders end in "/"
    std::string path;  // on disk
    time_t modified = 0;
};

// zip_discard frees the handle without saving changes, so a throw mid-build abandons the archive.
// After a successful zip_close the pointer is released instead, because zip_close has already
// freed it.
struct ZipCloser {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};

// Names are sorted bytewise, so entry order does not depend on readdir's order. The unique_ptr
// closes the directory even when a later step throws.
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

// Lists the folder's contents depth first; symbolic links are followed, and a
// link back to a folder being listed is refused.
void ListFolder(const std::string& path, const std::string& prefix, const std::set<FileIdentity>& skipped,
                std::set<FileIdentity>& open, std::vector<FolderItem>& items) {
    for (const std::string& name : SortedNames(path)) {
        std::string itemPath = path + "/" + name;
        struct stat st;
        // stat follows symbolic links, so a link is listed as what it points to, and a dangling
        // link refuses the whole build.
        if (stat(itemPath.c_str(), &st) != 0) throw Refusal("cannot read " + itemPath);
        FileIdentity identity{st.st_dev, st.st_ino};
        if (skipped.count(identity)) continue;
        if (S_ISDIR(st.st_mode)) {
            // open holds the folders on the current path from the top down, and meeting one again
            // means a loop that would otherwise recurse forever. The erase after recursing means
            // the same folder reached through two separate links is listed twice, not refused.
            if (open.count(identity)) throw Refusal(itemPath + " links back to a folder that contains it");
            items.push_back({prefix + name + "/", itemPath, st.st_mtime});
            open.insert(identity);
            ListFolder(itemPath, prefix + name + "/", skipped, open, items);
            open.erase(identity);
        } else if (S_ISREG(st.st_mode)) {
            // Opening and at once closing the file refuses an unreadable file under its own path
            // here, rather than later when zip_close reads it.
            int fd = ::open(itemPath.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw Refusal("cannot read " + itemPath);
            close(fd);
            items.push_back({prefix + name, itemPath, st.st_mtime});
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
        // An entry that deflate left no smaller is stored instead: 1000 bytes deflating to 1003
        // gives 1003 >= 1000.
        if (st.comp_method == ZIP_CM_DEFLATE && st.comp_size >= st.size) {
            if (zip_set_file_compression(zip.get(), zip_uint64_t(i), ZIP_CM_STORE, 0) != 0) RefuseZip(zip.get(), folder);
            changed = true;
        }
    }
    // zip_close rewrites the archive only when an entry changed. Otherwise the deleter discards
    // the handle and the file stays exactly as first written.
    if (changed && zip_close(zip.get()) != 0) RefuseZip(zip.get(), folder);
    if (changed) zip.release();
}

}  // namespace

void ZipFolder(const std::string& folder, const std::string& zipPath, const std::vector<std::string>& skipped) {
    // Skipped paths that do not exist yet, such as a package not written so far, fail stat and are
    // simply ignored.
    std::set<FileIdentity> skippedIds;
    for (const std::string& path : skipped) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0) skippedIds.insert({st.st_dev, st.st_ino});
    }
    struct stat top;
    if (stat(folder.c_str(), &top) != 0) throw Refusal("cannot read the folder " + folder);
    // The top folder starts in open, so a link inside it that leads back to the folder itself is
    // refused.
    std::set<FileIdentity> open{{top.st_dev, top.st_ino}};
    std::vector<FolderItem> items;
    ListFolder(folder, "", skippedIds, open, items);
    // Refused when every item is a folder entry or there are no items at all, since only names
    // without a trailing '/' are files.
    if (std::none_of(items.begin(), items.end(), [](const FolderItem& item) { return item.name.back() != '/'; })) {
        throw Refusal(folder + " holds no files");
    }

    int error = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!zip) throw Refusal("cannot create " + zipPath);
    for (const FolderItem& item : items) {
        zip_int64_t index;
        if (item.name.back() == '/') {
            index = zip_dir_add(zip.get(), item.name.c_str(), ZIP_FL_ENC_GUESS);
        } else {
            zip_source_t* source = zip_source_file(zip.get(), item.path.c_str(), 0, -1);
            if (!source) RefuseZip(zip.get(), folder);
            index = zip_file_add(zip.get(), item.name.c_str(), source, ZIP_FL_ENC_GUESS);
            if (index < 0) {
                // zip_file_add did not take ownership of the source on failure, so it is freed
                // here before the throw.
                zip_source_free(source);
                RefuseZip(zip.get(), folder);
            }
            if (zip_set_file_compression(zip.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, BEST_COMPRESSION) != 0) {
                RefuseZip(zip.get(), folder);
            }
        }
        // Catches zip_dir_add's failure; the file branch has already checked its own index.
        if (index < 0) RefuseZip(zip.get(), folder);
        DosDateTime stamp = ToDosDateTime(item.modified);
        if (zip_file_set_dostime(zip.get(), zip_uint64_t(index), stamp.time, stamp.date, 0) != 0) {
            RefuseZip(zip.get(), folder);
        }
    }
    if (zip_close(zip.get()) != 0) RefuseZip(zip.get(), folder);
    zip.release();
    // Runs after the close because compressed sizes are known only once the archive has been
    // written.
    StoreWhereDeflateDoesNotHelp(zipPath, folder);
}
