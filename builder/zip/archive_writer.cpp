/*
 * Turns a parsed archive into bytes in the package. AsWritten first works out each entry's written
 * fields: encryption flags, method, AES extra record, grown sizes and a lowered ZIP64 version.
 * Every writer and measurer here uses those fields, so MeasureArchive and MeasureEntryData agree
 * with what WriteLocalEntries and WriteArchive emit. WriteLocalEntries copies each entry's data
 * from the source through an optional cipher callback and records its offsets and sizes in a
 * WrittenEntry. WriteArchive then builds the central directory from those records and appends the
 * end record.
 */
#include "builder/zip/archive_writer.h"

#include "builder/base/little_endian.h"
#include "builder/base/progress_line.h"
#include "builder/zip/entry_data.h"
#include "builder/zip/zip_reader.h"

namespace {

// True only when there is a password, and only for file entries that are not already encrypted.
// Folders and entries that arrive encrypted are copied unchanged.
bool ShouldEncrypt(const ZipEntry& entry, const EntryEncryption& encryption) {
    return !encryption.password.empty() && !entry.IsFolder() && !entry.IsEncrypted();
}

// Strength 0 selects the traditional cipher, so AES needs both a password and a nonzero strength.
bool UsesAes(const ZipEntry& entry, const EntryEncryption& encryption) {
    return ShouldEncrypt(entry, encryption) && encryption.aesStrength != 0;
}

// AE-2 for small files, whose CRC-32 would tell much about their few bytes.
uint16_t AesVendorVersion(const ZipEntry& entry) {
    // The uncompressed size, not the compressed one, is compared with ZIP_AES_AE2_BELOW.
    return entry.uncompressedSize < ZIP_AES_AE2_BELOW ? ZIP_AES_AE2 : ZIP_AES_AE1;
}

// The entry's fields once written: encryption added, ZIP64 gone.
ZipEntry AsWritten(const ZipEntry& source, const EntryEncryption& encryption) {
    ZipEntry entry = source;
    // The written header fields are 32-bit only, so a ZIP64-level version needed is lowered to
    // what the entry still requires. A stored, unencrypted file gets ZIP_VERSION_STORED;
    // everything else gets ZIP_VERSION_DEFLATE.
    if (entry.hadZip64 && entry.versionNeeded >= ZIP_VERSION_ZIP64) {
        bool plain = entry.method == ZIP_METHOD_STORED && !entry.IsEncrypted() && !entry.IsFolder();
        entry.versionNeeded = plain ? ZIP_VERSION_STORED : ZIP_VERSION_DEFLATE;
    }
    // The AES record goes into both extra fields, and the header's method becomes ZIP_METHOD_AES.
    // compressedSize grows by ZipAesOverhead, so the measured size matches the salt, verifier and
    // code that WriteLocalEntries writes around the data.
    if (UsesAes(source, encryption)) {
        uint16_t version = AesVendorVersion(entry);
        std::vector<uint8_t> record = AesExtraRecord(version, encryption.aesStrength, entry.method);
        entry.localExtra.insert(entry.localExtra.end(), record.begin(), record.end());
        entry.centralExtra.insert(entry.centralExtra.end(), record.begin(), record.end());
        entry.flags |= ZIP_FLAG_ENCRYPTED;
        entry.method = ZIP_METHOD_AES;
        entry.versionNeeded = ZIP_VERSION_AES;
        entry.compressedSize += ZipAesOverhead(encryption.aesStrength);
        // AE-2 stores a zero CRC-32; AE-1 keeps the source's CRC-32.
        if (version == ZIP_AES_AE2) entry.crc = 0;
    } else if (ShouldEncrypt(source, encryption)) {
        entry.flags |= ZIP_FLAG_ENCRYPTED;
        // The traditional encryption header comes before the data, so it counts in compressedSize.
        // versionNeeded is raised to the deflate level at least and is never lowered here.
        entry.compressedSize += ZIP_ENCRYPTION_HEADER_SIZE;
        if (entry.versionNeeded < ZIP_VERSION_DEFLATE) entry.versionNeeded = ZIP_VERSION_DEFLATE;
    }
    return entry;
}

void AppendBytes(std::vector<uint8_t>& out, const std::string& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The fields a local header and a central entry have in common, from the
// version needed to extract to the name length.
void AppendSharedFields(std::vector<uint8_t>& record, const ZipEntry& entry) {
    AppendLe16(record, entry.versionNeeded);
    AppendLe16(record, entry.flags);
    AppendLe16(record, entry.method);
    AppendLe16(record, entry.dosTime);
    AppendLe16(record, entry.dosDate);
    AppendLe32(record, entry.crc);
    AppendLe32(record, uint32_t(entry.compressedSize));
    AppendLe32(record, uint32_t(entry.uncompressedSize));
    AppendLe16(record, uint16_t(entry.name.size()));
}

// Signature, shared fields and extra length, then the name and the local extra bytes. Its size is
// ZIP_LOCAL_RECORD_SIZE plus the name and extra lengths, which is how MeasureArchive counts it.
std::vector<uint8_t> LocalHeader(const ZipEntry& entry) {
    std::vector<uint8_t> record;
    AppendLe32(record, ZIP_LOCAL_SIGNATURE);
    AppendSharedFields(record, entry);
    AppendLe16(record, uint16_t(entry.localExtra.size()));
    AppendBytes(record, entry.name);
    record.insert(record.end(), entry.localExtra.begin(), entry.localExtra.end());
    return record;
}

// Four 32-bit values (signature, CRC-32, compressed size, uncompressed size), matching the 16
// bytes that WrittenEntry's descriptorSize records.
std::vector<uint8_t> DataDescriptor(const ZipEntry& entry) {
    std::vector<uint8_t> record;
    AppendLe32(record, ZIP_DESCRIPTOR_SIGNATURE);
    AppendLe32(record, entry.crc);
    AppendLe32(record, uint32_t(entry.compressedSize));
    AppendLe32(record, uint32_t(entry.uncompressedSize));
    return record;
}

}  // namespace

// Version made by, then the same shared fields as the local header, then the lengths, disk,
// attributes and the offset cut to 32 bits. The name, the central extra field and the comment
// follow, in that order.
std::vector<uint8_t> CentralRecord(const ZipEntry& entry, uint16_t disk, uint64_t localOffset) {
    std::vector<uint8_t> record;
    AppendLe32(record, ZIP_CENTRAL_SIGNATURE);
    AppendLe16(record, entry.versionMadeBy);
    AppendSharedFields(record, entry);
    AppendLe16(record, uint16_t(entry.centralExtra.size()));
    AppendLe16(record, uint16_t(entry.comment.size()));
    AppendLe16(record, disk);
    AppendLe16(record, entry.internalAttributes);
    AppendLe32(record, entry.externalAttributes);
    AppendLe32(record, uint32_t(localOffset));
    AppendBytes(record, entry.name);
    record.insert(record.end(), entry.centralExtra.begin(), entry.centralExtra.end());
    AppendBytes(record, entry.comment);
    return record;
}

std::vector<uint8_t> EndRecord(const ZipEndFields& fields, const std::string& comment) {
    std::vector<uint8_t> record;
    AppendLe32(record, ZIP_END_SIGNATURE);
    AppendLe16(record, fields.disk);
    AppendLe16(record, fields.centralDisk);
    AppendLe16(record, fields.entriesOnDisk);
    AppendLe16(record, fields.entries);
    AppendLe32(record, fields.centralSize);
    AppendLe32(record, fields.centralOffset);
    AppendLe16(record, uint16_t(comment.size()));
    AppendBytes(record, comment);
    return record;
}

namespace {

// With bit 3 set, the check byte is the DOS time's high byte; otherwise it is the CRC-32's top
// byte. The caller passes the written entry, whose flags AsWritten has already settled.
uint8_t CheckByte(const ZipEntry& entry) {
    return (entry.flags & ZIP_FLAG_DESCRIPTOR) ? uint8_t(entry.dosTime >> 8) : uint8_t(entry.crc >> 24);
}

}  // namespace

// For each written entry, adds the local header with name and extra, the data, a descriptor when
// bit 3 is set, and the central record with name, extra and comment. The end record and the
// archive comment are added once. The data size is compressedSize, which already includes any
// encryption overhead. This sum has to stay in step with LocalHeader, CentralRecord and EndRecord.
uint64_t MeasureArchive(const ZipArchive& archive, const EntryEncryption& encryption) {
    uint64_t size = ZIP_END_RECORD_SIZE + archive.comment.size();
    for (const ZipEntry& source : archive.entries) {
        ZipEntry entry = AsWritten(source, encryption);
        size += ZIP_LOCAL_RECORD_SIZE + entry.name.size() + entry.localExtra.size() + entry.compressedSize;
        if (entry.flags & ZIP_FLAG_DESCRIPTOR) size += ZIP_DESCRIPTOR_RECORD_SIZE;
        size += ZIP_CENTRAL_RECORD_SIZE + entry.name.size() + entry.centralExtra.size() + entry.comment.size();
    }
    return size;
}

// Only the written compressedSize is counted. Encryption headers, AES salts, verifiers and codes
// are therefore included, but local headers and descriptors are not.
uint64_t MeasureEntryData(const ZipArchive& archive, const EntryEncryption& encryption) {
    uint64_t size = 0;
    for (const ZipEntry& source : archive.entries) size += AsWritten(source, encryption).compressedSize;
    return size;
}

std::vector<WrittenEntry> WriteLocalEntries(const ZipArchive& archive, const InputFile& source, OutputWriter& out,
                                            const EntryEncryption& encryption, bool reproducible,
                                            ProgressLine& progress) {
    // The stage's byte total is the sum of the source entries' compressed sizes. Advance below
    // adds only entries, so the byte count comes from CopyEntryData.
    uint64_t sourceData = 0;
    for (const ZipEntry& entry : archive.entries) sourceData += entry.compressedSize;
    progress.Stage("writing", archive.entries.size(), sourceData);
    std::vector<WrittenEntry> written;
    for (const ZipEntry& original : archive.entries) {
        const std::string& password = encryption.password;
        WrittenEntry item;
        item.entry = AsWritten(original, encryption);
        // Taken before the header is written, because the central record points back at this
        // position.
        item.localOffset = out.Position();
        out.Write(LocalHeader(item.entry));
        uint64_t dataStart = out.Position();
        // Built from the original entry, for example "a.txt:123:4" for that name, CRC-32 and size.
        // It shapes the salt or the encryption header only when the build is reproducible.
        std::string identity = original.name + ":" + std::to_string(original.crc) + ":" +
                               std::to_string(original.uncompressedSize);
        if (UsesAes(original, encryption)) {
            // The salt and verifier go before the encrypted data and the code goes after it. Code
            // is read only after CopyEntryData has passed every byte through Encrypt, because it
            // covers everything encrypted so far.
            std::vector<uint8_t> salt = MakeAesSalt(encryption.aesStrength, password, reproducible ? &identity : nullptr);
            AesEntryCipher cipher(password, encryption.aesStrength, salt.data());
            out.Write(salt.data(), salt.size());
            out.Write(cipher.Verifier(), ZIP_AES_VERIFIER_SIZE);
            CopyEntryData(source, original, out, [&](uint8_t* data, size_t n) { cipher.Encrypt(data, n); }, progress);
            std::vector<uint8_t> authentication = cipher.Code();
            out.Write(authentication.data(), authentication.size());
        } else if (ShouldEncrypt(original, encryption)) {
            // The header goes through the same cipher object before the data. The data continues
            // from the cipher state the header left, so this order must hold.
            TraditionalCipher cipher(password);
            uint8_t header[ZIP_ENCRYPTION_HEADER_SIZE];
            MakeEncryptionHeader(CheckByte(item.entry), password, reproducible ? &identity : nullptr, header);
            cipher.Encrypt(header, sizeof header);
            out.Write(header, sizeof header);
            CopyEntryData(source, original, out, [&](uint8_t* data, size_t n) { cipher.Encrypt(data, n); }, progress);
        } else {
            // Unencrypted entries and entries that arrive already encrypted are copied without a
            // transform.
            CopyEntryData(source, original, out, nullptr, progress);
        }
        // The extractor reads the encryption header (an AES entry's salt and
        // verifier) of a file entry as a record; an AES entry's code it
        // reads as data.
        bool readsCryptoHeader = item.entry.IsEncrypted() && !item.entry.IsFolder();
        // Uses item.entry, not original: for an entry encrypted just now, only the written fields
        // carry the AES record.
        int aesStrength = EntryAesStrength(item.entry);
        uint64_t cryptoHeader = !readsCryptoHeader ? 0
                                : aesStrength != 0 ? uint64_t(ZipAesSaltSize(aesStrength) + ZIP_AES_VERIFIER_SIZE)
                                                   : uint64_t(ZIP_ENCRYPTION_HEADER_SIZE);
        // headerSize is the local header plus the salt and verifier, or plus the traditional
        // header. dataSize is everything else written after the local header, so an AES code
        // counts as data. For example, a 50-byte local header, an encryption header of H bytes and
        // 200 data bytes give headerSize 50+H and dataSize 200.
        item.headerSize = dataStart - item.localOffset + cryptoHeader;
        item.dataSize = out.Position() - dataStart - cryptoHeader;
        // Written from item.entry, so the descriptor carries the written CRC-32 (zero for AE-2)
        // and sizes that include encryption overhead.
        if (item.entry.flags & ZIP_FLAG_DESCRIPTOR) {
            out.Write(DataDescriptor(item.entry));
            item.descriptorSize = ZIP_DESCRIPTOR_RECORD_SIZE;
        }
        written.push_back(std::move(item));
        progress.Advance(1, 0);
    }
    return written;
}

ArchiveLayout WriteArchive(const ZipArchive& archive, const InputFile& source, OutputWriter& out,
                           const EntryEncryption& encryption, bool reproducible, ProgressLine& progress) {
    ArchiveLayout layout;
    std::vector<WrittenEntry> written = WriteLocalEntries(archive, source, out, encryption, reproducible, progress);
    // The central directory starts right after the last local entry. Its offset and its length,
    // measured up to the end record, go into the end record.
    uint64_t centralOffset = out.Position();
    for (const WrittenEntry& item : written) {
        // Disk 0, since the archive is written as one volume.
        out.Write(CentralRecord(item.entry, 0, item.localOffset));
        layout.totalSize += item.entry.uncompressedSize;
    }
    layout.endRecordOffset = out.Position();
    ZipEndFields end;
    // The entry count is cut to 16 bits and the offsets to 32. The other end fields keep whatever
    // ZipEndFields sets by default.
    end.entriesOnDisk = end.entries = uint16_t(written.size());
    end.centralSize = uint32_t(layout.endRecordOffset - centralOffset);
    end.centralOffset = uint32_t(centralOffset);
    out.Write(EndRecord(end, archive.comment));
    layout.end = out.Position();
    return layout;
}
