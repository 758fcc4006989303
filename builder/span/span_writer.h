// The build command for a spanned package: the set is written as one folder
// per disk (disk1, disk2, ...) under the set's folder, each with its volume
// file and the disk's label in .windows-label.
//
// Disk 1 holds the package, whose SfxHeader has SFX_SPANNED. Without
// SFX_ALL_VOLUMES_EXE it also holds its part of the archive as the ".ZIP"
// volume (the archive starting at offset 0), and the later volumes are ".ZIP"
// files; with it, disk 1's part of the archive follows the command block in
// the package itself and the later volumes are named ".EXE". The archive
// starts with the spanning marker and ends with the central directory and the
// end record, whose disk numbers and offsets count per volume, so that ZIP
// tools can tell what the set is; the extractor walks it only up to the
// central directory. See span_plan.h for where the volumes end.
#pragma once

#include <string>
#include <vector>

#include "builder/base/file_io.h"
#include "builder/package/stub_image.h"
#include "builder/zip/aes_cipher.h"
#include "builder/zip/code_page.h"
#include "builder/zip/zip_format.h"

// The set's folder while the set is written: the disk folders are made in a
// hidden folder inside it and moved into place only when all are complete.
class SpanFolder {
public:
    // Creates dir when it is missing; refuses one that holds disk folders.
    SpanFolder(const std::string& dir, const std::string& packagePath);
    ~SpanFolder();
    SpanFolder(const SpanFolder&) = delete;
    SpanFolder& operator=(const SpanFolder&) = delete;

    // A path in the set's folder that scratch files are named after.
    std::string ScratchBeside() const { return dir_ + "/" + packageName_; }
    // The folder of a disk, counted from 1, made on first use.
    std::string DiskFolder(int disk) const;
    void Commit(int disks);

private:
    std::string dir_;
    std::string packageName_;
    std::string staging_;
    bool committed_ = false;
};

class ProgressLine;

// What of the build the set is written with.
struct SpannedSetOptions {
    std::string packagePath;  // the volume files are named after its last component
    std::string spanDir;      // the set's folder as the returned paths name it
    std::string sourceName;   // what messages call the source
    uint64_t diskSize = 0;    // the most bytes a disk holds
    EntryEncryption encryption;  // of the entries not yet encrypted
    bool reproducible = false;  // encryption headers that the inputs fix (zip_crypto.h)
    bool stubCrc = true;
    TargetCodePage codePage;  // how the planned set's names are read when it is walked
};

// Returns the paths of the volume files written, disk by disk.
std::vector<std::string> WriteSpannedSet(const SpannedSetOptions& options, const StubImage& stub,
                                         const std::vector<uint8_t>& commandBlock, const ZipArchive& archive,
                                         const InputFile& source, uint32_t flags, SpanFolder& folder,
                                         ProgressLine& progress);
