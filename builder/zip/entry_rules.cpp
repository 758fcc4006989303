// What the extractor cannot handle, judged from the central directory alone:
// it reads names of at most 200 bytes, extracts stored and deflated data,
// decrypts only the traditional cipher and works with 32-bit sizes. Which
// names it takes is the entry-name rule's to say (entry_names.h).
#include "builder/zip/zip_reader_parts.h"
#include "format/package_header.h"

void CheckEntryRules(const InputFile& file, const ZipEntry& entry) {
    if (entry.method == ZIP_METHOD_AES) RefuseEntry(file, entry, "AES encryption is not supported (only traditional ZIP encryption)");
    if (entry.flags & ZIP_FLAG_STRONG_ENCRYPTION) {
        RefuseEntry(file, entry, "strong encryption is not supported (only traditional ZIP encryption)");
    }
    if (entry.flags & ZIP_FLAG_MASKED_HEADERS) RefuseEntry(file, entry, "encrypted headers are not supported");
    if (entry.name.empty()) RefuseEntry(file, entry, "the entry has no name");
    if (entry.name.size() > ZIP_NAME_MAX) {
        RefuseEntry(file, entry, "the name is " + std::to_string(entry.name.size()) + " bytes long; at most " + std::to_string(ZIP_NAME_MAX) + " can be extracted");
    }
    if (entry.name.find('\0') != std::string::npos) RefuseEntry(file, entry, "the name holds a NUL byte");
    if (entry.compressedSize >= ZIP64_MARKER || entry.uncompressedSize >= ZIP64_MARKER || entry.localOffset >= ZIP64_MARKER) {
        RefuseEntry(file, entry, "ZIP64 sizes (4 GiB or more) are not supported");
    }
    if (entry.IsFolder() && entry.uncompressedSize != 0) RefuseEntry(file, entry, "a folder entry that holds data");
    if (entry.method != ZIP_METHOD_STORED && entry.method != ZIP_METHOD_DEFLATED && entry.compressedSize != 0) {
        RefuseEntry(file, entry, "compression method " + std::to_string(entry.method) +
                                     " is not supported (only stored and deflated)");
    }
    if (entry.IsEncrypted() && !entry.IsFolder() && entry.compressedSize < ZIP_ENCRYPTION_HEADER_SIZE) {
        RefuseEntry(file, entry, "encrypted data shorter than its encryption header (damaged archive)");
    }
}
