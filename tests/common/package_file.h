// A built package as bytes, for tests that damage or change it on purpose:
// its header found by the magic, its self-check recomputed as the builder
// computes it.
#pragma once

#include <cstdint>
#include <string>

#include "format/package_header.h"

class PackageFile {
public:
    explicit PackageFile(const std::string& windowsPath);

    SfxHeader Header() const;
    void SetHeader(const SfxHeader& header);
    // Writes stubCrc anew over the self-check range, as the builder does.
    void RecomputeStubCrc();

    uint32_t PeOffset() const;  // e_lfanew
    // A byte inside a section's raw data that the image does not use
    // (the zero fill behind the section's virtual size).
    size_t SectionPaddingOffset() const;

    char& At(size_t offset) { return bytes_.at(offset); }
    size_t Size() const { return bytes_.size(); }
    void Truncate(size_t size) { bytes_.resize(size); }
    void Save() const;

private:
    std::string path_;
    std::string bytes_;
    size_t headerAt_;
};
