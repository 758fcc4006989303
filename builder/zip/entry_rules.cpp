// What the extractor cannot handle, judged from the central directory alone:
// it reads names of at most 200 bytes, extracts stored and deflated data,
// decrypts the traditional cipher and AES (format/zip_aes.h) and works with
// 32-bit sizes. Which
// names it takes is the entry-name rule's to say (entry_names.h).
#include "builder/zip/zip_reader_parts.h"
#include "builder/zip/extra_field.h"
#include "format/package_header.h"
#include "format/zip_aes.h"

// Throws through RefuseEntry with the method's number and name. It serves both the plain method
// check and AES entries whose record names an inner method.
[[noreturn]] void RefuseUnsupportedMethod(const InputFile& file, const ZipEntry& entry, uint16_t method) {
    RefuseEntry(file, entry, "compression method " + std::to_string(method) + " (" + ZipMethodName(method) +
                                 ") is not supported (only stored and deflated)");
}

// Hands JudgeZipAes the AES record's bytes (null and length 0 when the entry has none) and the
// compressed size, and turns any problem it reports into a refusal. The 32-bit cast holds because
// the callers shown reach here only after CheckEntryRules has refused sizes at ZIP64_MARKER or
// above.
void JudgeAesRecord(const InputFile& file, const ZipEntry& entry, const std::vector<uint8_t>* data) {
    ZipAesField field;
    int problem = JudgeZipAes(data ? data->data() : nullptr, data ? uint32_t(data->size()) : 0,
                              uint32_t(entry.compressedSize), &field);
    if (problem == ZIP_AES_BAD_METHOD) RefuseUnsupportedMethod(file, entry, ParseZipAesField(data->data()).method);
    if (problem != ZIP_AES_FINE) RefuseEntry(file, entry, ZipAesProblemText(problem));
}

// Each refusal throws, so the rules are checked in this order and every later check sees an entry
// that passed the earlier ones.
void CheckEntryRules(const InputFile& file, const ZipEntry& entry) {
    if (entry.flags & ZIP_FLAG_STRONG_ENCRYPTION) {
        RefuseEntry(file, entry, "strong encryption is not supported (only traditional ZIP encryption and AES)");
    }
    if (entry.flags & ZIP_FLAG_MASKED_HEADERS) RefuseEntry(file, entry, "encrypted headers are not supported");
    if (entry.name.empty()) RefuseEntry(file, entry, "the entry has no name");
    if (entry.name.size() > ZIP_NAME_MAX) {
        RefuseEntry(file, entry, "the name is " + std::to_string(entry.name.size()) + " bytes long; at most " + std::to_string(ZIP_NAME_MAX) + " can be extracted");
    }
    if (entry.name.find('\0') != std::string::npos) RefuseEntry(file, entry, "the name holds a NUL byte");
    // Sizes here are already resolved from ZIP64 fields, so any value at or above ZIP64_MARKER is
    // one the extractor's 32-bit fields cannot hold, such as a 5 GiB file.
    if (entry.compressedSize >= ZIP64_MARKER || entry.uncompressedSize >= ZIP64_MARKER || entry.localOffset >= ZIP64_MARKER) {
        RefuseEntry(file, entry, "ZIP64 sizes (4 GiB or more) are not supported");
    }
    if (entry.IsFolder() && entry.uncompressedSize != 0) RefuseEntry(file, entry, "a folder entry that holds data");
    // AES entries are judged only by their central AES record and return early, so the
    // stored-or-deflated check and the encryption-header length check below never apply to them.
    if (entry.method == ZIP_METHOD_AES) {
        std::vector<uint8_t> data;
        bool found = FindExtraRecord(entry.centralExtra, ZIP_EXTRA_AES, &data);
        JudgeAesRecord(file, entry, found ? &data : nullptr);
        return;
    }
    // Any other method passes only when there is no data, for example an empty file recorded with
    // an unusual method number.
    if (entry.method != ZIP_METHOD_STORED && entry.method != ZIP_METHOD_DEFLATED && entry.compressedSize != 0) {
        RefuseUnsupportedMethod(file, entry, entry.method);
    }
    // Traditionally encrypted data starts with the encryption header, so data shorter than that
    // header cannot be whole; folders are exempt.
    if (entry.IsEncrypted() && !entry.IsFolder() && entry.compressedSize < ZIP_ENCRYPTION_HEADER_SIZE) {
        RefuseEntry(file, entry, "encrypted data shorter than its encryption header (damaged archive)");
    }
}
