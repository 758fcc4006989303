/*
 * Implements the builder's file access on POSIX calls. InputFile opens a regular file once,
 * records its size and reads by offset with pread, so reads share no file position. ScratchFile
 * creates a hidden, uniquely named file in the target's folder; its destructor unlinks that file
 * unless CommitAsExecutable has renamed it onto the target. OutputWriter gathers sequential writes
 * in a 64 KiB buffer and writes them with pwrite at a position it tracks itself, and it flushes
 * before any patch at an earlier offset. Every failure becomes a Refusal whose message names the
 * file and carries the errno text.
 */
#include "builder/base/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "builder/base/errors.h"

namespace {

// Write flushes when the buffer reaches this size, 65536 bytes. The constructor reserves exactly
// this much, so appending in Write never reallocates.
enum { WRITE_BUFFER_SIZE = 1 << 16 };

// Gives the folder part of a path for the scratch file's pattern. "out.exe" gives ".", "/out.exe"
// gives "/", and "a/b/out.exe" gives "a/b".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Reads errno when it is called, so it must run before any other call that could overwrite errno.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + strerror(errno);
}

// "a/b/pkg.exe" gives "pkg.exe". A path without a slash comes back whole, and a path ending in '/'
// gives an empty string.
std::string BaseNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stat follows symbolic links, so a link to a folder counts as a folder. Any stat failure,
// including a missing path, gives false.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name for messages is set before open, so even a failure to open names the file the way the
// caller wants it shown. O_CLOEXEC keeps the descriptor from passing to programs started by exec.
InputFile::InputFile(const std::string& path, const std::string& name) : name_(name.empty() ? path : name) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw Refusal(SystemError("cannot open", name_));
    struct stat st;
    if (fstat(fd_, &st) != 0) {
        // The message is built before close, because close may change errno.
        std::string why = SystemError("cannot read", name_);
        close(fd_);
        throw Refusal(why);
    }
    // Directories, devices and pipes are refused. Offset reads bounded by a recorded size only
    // make sense for a regular file.
    if (!S_ISREG(st.st_mode)) {
        close(fd_);
        throw Refusal(name_ + " is not a regular file");
    }
    // The size is taken once here. ReadAt bounds every read by it, so a file that grows afterwards
    // is read only up to this size.
    size_ = uint64_t(st.st_size);
}

InputFile::~InputFile() { close(fd_); }

// The test is ordered to avoid wrap-around: offset > size_ is checked first, so size_ - offset
// cannot underflow. With size 100, offset 90 and n 20, the test 20 > 10 returns false without any
// read.
bool InputFile::ReadAt(uint64_t offset, void* buffer, size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        // pread may return fewer bytes than asked. The loop carries on from where the last read
        // stopped, and EINTR repeats the same request.
        ssize_t got = pread(fd_, out, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Refusal(SystemError("cannot read", name_));
        if (got == 0) return false;  // the file shrank under us
        out += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

// An offset at or past the end gives an empty vector. Otherwise the count is clipped: size 100,
// offset 90 and n 64 read 10 bytes. The clipped range lies inside the recorded size, so a short
// read can only mean the file shrank, which is why it throws.
std::vector<uint8_t> InputFile::ReadUpTo(uint64_t offset, size_t n) const {
    std::vector<uint8_t> bytes;
    if (offset >= size_) return bytes;
    bytes.resize(size_t(std::min<uint64_t>(n, size_ - offset)));
    if (!ReadAt(offset, bytes.data(), bytes.size())) throw Refusal("cannot read " + name_ + ": it changed while being read");
    return bytes;
}

ScratchFile::ScratchFile(const std::string& target, const char* suffix) {
    // Hidden and beside the target, so that the final rename stays on one file system.
    std::string folder = FolderOf(target);
    // With target "dist/pkg.exe" and suffix ".tmp" the pattern is "dist/.pkg.exe.XXXXXX.tmp".
    // mkstemps replaces the six X's in front of a suffix whose length it is given, and creates the
    // file exclusively.
    std::string pattern = folder + "/." + BaseNameOf(target) + ".XXXXXX" + suffix;
    // mkstemps rewrites the template in place, so it needs a writable, NUL-terminated buffer of
    // its own.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemps(name.data(), int(strlen(suffix)));
    if (fd_ < 0) throw Refusal(SystemError("cannot create a file in", folder));
    // The path is read back after mkstemps has filled in the unique part.
    path_ = name.data();
}

// Without a commit the scratch file is unlinked, so an exception thrown anywhere during a build
// leaves nothing next to the target.
ScratchFile::~ScratchFile() {
    CloseFd();
    if (!committed_) unlink(path_.c_str());
}

// Setting fd_ to -1 makes later CloseFd calls, CommitAsExecutable and the destructor treat the
// file as already closed.
void ScratchFile::CloseFd() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// umask can only be read by setting it, so it is set to 0 and restored at once. The file then gets
// 0777 without the mask bits: a mask of 022 gives 0755.
void ScratchFile::CommitAsExecutable(const std::string& target) {
    mode_t mask = umask(0);
    umask(mask);
    // While the descriptor is still open, the mode is set and the data synced before the rename.
    if (fd_ >= 0 && (fchmod(fd_, 0777 & ~mask) != 0 || fsync(fd_) != 0)) {
        throw Refusal(SystemError("cannot write", path_));
    }
    // A file that another program wrote by name is already on disk.
    if (fd_ < 0 && chmod(path_.c_str(), 0777 & ~mask) != 0) throw Refusal(SystemError("cannot write", path_));
    // close can report a delayed write error, so its result is checked. fd_ is cleared before the
    // throw so that the destructor does not close it a second time.
    if (fd_ >= 0 && close(fd_) != 0) {
        fd_ = -1;
        throw Refusal(SystemError("cannot write", path_));
    }
    fd_ = -1;
    // committed_ is set only after rename succeeds. If the rename fails, the destructor still
    // removes the scratch file.
    if (rename(path_.c_str(), target.c_str()) != 0) throw Refusal(SystemError("cannot create", target));
    committed_ = true;
}

// start is the file offset of the first byte Write puts down. Every write goes through pwrite, so
// the descriptor's own file position plays no part.
OutputWriter::OutputWriter(int fd, const std::string& name, uint64_t start)
    : fd_(fd), name_(name), position_(start) {
    buffer_.reserve(WRITE_BUFFER_SIZE);
}

// Copies data in pieces that fill the buffer to exactly WRITE_BUFFER_SIZE and flushes each full
// buffer. With 65,000 bytes already buffered, a 1,000-byte write takes 536 bytes, flushes, then
// buffers the remaining 464.
void OutputWriter::Write(const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (n > 0) {
        size_t take = std::min(n, size_t(WRITE_BUFFER_SIZE) - buffer_.size());
        buffer_.insert(buffer_.end(), bytes, bytes + take);
        bytes += take;
        n -= take;
        if (buffer_.size() == WRITE_BUFFER_SIZE) Flush();
    }
}

// Feeds zeros through Write from a static 4 KiB block, so padding of any 64-bit length needs no
// allocation.
void OutputWriter::WriteZeros(uint64_t n) {
    static const uint8_t zeros[4096] = {};
    while (n > 0) {
        size_t take = size_t(std::min<uint64_t>(n, sizeof zeros));
        Write(zeros, take);
        n -= take;
    }
}

// Flushing first puts buffered bytes in the file before the patch. The patch bypasses the buffer,
// so Position does not change.
void OutputWriter::WriteAt(uint64_t offset, const void* data, size_t n) {
    Flush();
    WriteRaw(offset, data, n);
}

// position_ counts only bytes that have reached the file, and Position adds the buffered ones. An
// empty buffer writes nothing.
void OutputWriter::Flush() {
    WriteRaw(position_, buffer_.data(), buffer_.size());
    position_ += buffer_.size();
    buffer_.clear();
}

// pwrite may write less than asked, so the loop continues from where it stopped. A result of 0
// throws instead of retrying, so each pass either makes progress or stops.
void OutputWriter::WriteRaw(uint64_t offset, const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t put = pwrite(fd_, bytes, n, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw Refusal(SystemError("cannot write", name_));
        bytes += put;
        offset += uint64_t(put);
        n -= size_t(put);
    }
}
