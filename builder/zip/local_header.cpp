// Local headers: 30 bytes from the signature, then the name and the extra
// field, then the data. With bit 3 the CRC and sizes may be left at 0 and
// follow the data in a data descriptor: signature (optional), CRC-32, then
// both sizes in 4 bytes each, or in 8 bytes each for ZIP64.
#include "builder/base/hex.h"
#include "builder/base/little_endian.h"
#include "builder/zip/extra_field.h"
#include "builder/zip/zip_reader_parts.h"
#include "format/zip_aes.h"
#include "format/zip_parse.h"

namespace {

// A local value agrees when it equals the central one, or is left at 0 for the descriptor.
void Reconcile(const InputFile& file, ZipEntry& entry, uint64_t local, uint64_t central, const char* what) {
    if (local == central) return;
    if (local == 0 && (entry.flags & ZIP_FLAG_DESCRIPTOR)) {
        entry.localDeferred = true;
        return;
    }
    RefuseEntry(file, entry, std::string("the local header and the central directory disagree on the ") + what + " (" +
                                 std::to_string(local) + " and " + std::to_string(central) + ")");
}

void ResolveLocalZip64(const InputFile& file, ZipEntry& entry, const std::vector<uint8_t>& extra) {
    std::vector<uint8_t> zip64;
    if (FindExtraRecord(extra, ZIP_EXTRA_ZIP64, &zip64)) entry.hadZip64 = true;
    size_t at = 0;
    for (uint64_t* field : {&entry.localUncompressedSize, &entry.localCompressedSize}) {
        if (*field != ZIP64_MARKER) continue;
        if (zip64.size() < at + 8) RefuseEntry(file, entry, "its local ZIP64 extra field is missing or short");
        *field = GetLe64(&zip64[at]);
        at += 8;
    }
}

}  // namespace

void ReadLocalHeader(const InputFile& file, ZipEntry& entry, uint64_t limit) {
    uint8_t header[ZIP_LOCAL_RECORD_SIZE];
    ZipLocalFields local;
    if (!file.ReadAt(entry.localOffset, header, sizeof header) || !ParseZipLocalHeader(header, sizeof header, &local)) {
        RefuseEntry(file, entry, "no local header where the central directory points (damaged archive)");
    }
    size_t nameSize = local.nameLength;
    std::vector<uint8_t> rest(nameSize + local.extraLength);
    if (!file.ReadAt(entry.localOffset + sizeof header, rest.data(), rest.size())) {
        RefuseEntry(file, entry, "the local header is cut short (damaged archive)");
    }
    if (std::string(rest.begin(), rest.begin() + long(nameSize)) != entry.name) {
        RefuseEntry(file, entry, "the local header holds another name (damaged archive)");
    }
    if ((local.flags ^ entry.flags) & (ZIP_FLAG_ENCRYPTED | ZIP_FLAG_DESCRIPTOR)) {
        RefuseEntry(file, entry, "the local header and the central directory disagree on the flags");
    }
    if (local.method != entry.method) {
        RefuseEntry(file, entry, "the local header and the central directory disagree on the compression method");
    }
    if ((entry.flags & ZIP_FLAG_ENCRYPTED) && (entry.flags & ZIP_FLAG_DESCRIPTOR) && entry.method != ZIP_METHOD_AES &&
        local.dosTime != entry.dosTime) {
        // The extractor checks the password against the local header's time,
        // other readers may take the central directory's: one of them fails.
        RefuseEntry(file, entry, "encrypted with a data descriptor, its password check byte comes from the time, and the "
                                 "local header and the central directory disagree on it (" + Hex(local.dosTime) +
                                 " and " + Hex(entry.dosTime) + ")");
    }
    std::vector<uint8_t> extra(rest.begin() + long(nameSize), rest.end());
    entry.localCrc = local.crc;
    entry.localCompressedSize = local.compressedSize;
    entry.localUncompressedSize = local.uncompressedSize;
    ResolveLocalZip64(file, entry, extra);
    entry.localExtra = WithoutExtraRecords(extra, ZIP_EXTRA_ZIP64);
    if (entry.method == ZIP_METHOD_AES) {
        // The extractor reads the local record; other tools may take the central one.
        std::vector<uint8_t> localAes, centralAes;
        bool found = FindExtraRecord(entry.localExtra, ZIP_EXTRA_AES, &localAes);
        JudgeAesRecord(file, entry, found ? &localAes : nullptr);
        FindExtraRecord(entry.centralExtra, ZIP_EXTRA_AES, &centralAes);
        if (localAes != centralAes) RefuseEntry(file, entry, ZipAesProblemText(ZIP_AES_FIELDS_DIFFER));
    }
    Reconcile(file, entry, entry.localCrc, entry.crc, "CRC-32");
    Reconcile(file, entry, entry.localCompressedSize, entry.compressedSize, "compressed size");
    Reconcile(file, entry, entry.localUncompressedSize, entry.uncompressedSize, "uncompressed size");

    entry.dataOffset = entry.localOffset + local.HeaderLength();
    if (entry.dataOffset > limit || entry.compressedSize > limit - entry.dataOffset) {
        RefuseEntry(file, entry, "its data runs into the next record (damaged or cut short archive)");
    }
}

void ReadDataDescriptor(const InputFile& file, ZipEntry& entry, uint64_t limit) {
    uint64_t at = entry.dataOffset + entry.compressedSize;
    std::vector<uint8_t> bytes = file.ReadUpTo(at, size_t(std::min<uint64_t>(limit - at, ZIP64_DESCRIPTOR_RECORD_SIZE)));
    // 32-bit sizes first: a ZIP64 descriptor's are only tried when those disagree.
    for (bool zip64 : {false, true}) {
        ZipDescriptorFields descriptor;
        bool whole = ParseZipDescriptor(bytes.data(), bytes.size(), zip64, &descriptor);
        entry.descriptorSigned = descriptor.isSigned;
        if (whole && descriptor.crc == entry.crc && descriptor.compressedSize == entry.compressedSize &&
            descriptor.uncompressedSize == entry.uncompressedSize) {
            entry.descriptorSize = descriptor.length;
            return;
        }
    }
    RefuseEntry(file, entry, "its data descriptor is missing or disagrees with the central directory (damaged archive)");
}
