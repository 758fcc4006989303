// Files as the builder uses them: a source read at any offset, and a scratch
// file beside the output that becomes the output only when it is complete.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

// "what path: reason", the reason from errno.
std::string SystemError(const std::string& what, const std::string& path);
// The last component of a path.
std::string BaseNameOf(const std::string& path);
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

// A file opened for reading. Every failure throws Refusal naming the file.
class InputFile {
public:
    // name is what messages call the file; by default its path.
    explicit InputFile(const std::string& path, const std::string& name = "");
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& Name() const { return name_; }
    uint64_t Size() const { return size_; }
    // Reads n bytes at offset; false when the file ends before them.
    bool ReadAt(uint64_t offset, void* buffer, size_t n) const;
    // Reads min(n, what is left) bytes at offset.
    std::vector<uint8_t> ReadUpTo(uint64_t offset, size_t n) const;

private:
    std::string name_;
    int fd_;
    uint64_t size_;
};

// A new file beside a target path, removed again unless it is committed.
class ScratchFile {
public:
    ScratchFile(const std::string& target, const char* suffix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return path_; }
    int Fd() const { return fd_; }
    // For files that another library writes by name.
    void CloseFd();
    // Gives the file the mode a new executable gets and renames it to target.
    void CommitAsExecutable(const std::string& target);

private:
    std::string path_;
    int fd_;
    bool committed_ = false;
};

// Buffered sequential writing to an open file, with patches at earlier offsets.
class OutputWriter {
public:
    OutputWriter(int fd, const std::string& name, uint64_t start);
    uint64_t Position() const { return position_ + buffer_.size(); }
    void Write(const void* data, size_t n);
    void Write(const std::vector<uint8_t>& data) { Write(data.data(), data.size()); }
    void WriteZeros(uint64_t n);
    void WriteAt(uint64_t offset, const void* data, size_t n);
    void Flush();

private:
    void WriteRaw(uint64_t offset, const void* data, size_t n);

    int fd_;
    std::string name_;
    uint64_t position_;
    std::vector<uint8_t> buffer_;
};
