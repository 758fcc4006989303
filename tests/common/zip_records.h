// Hand-made ZIP records: local entries, central directory, end record and
// traditional encryption, each field overridable so that a test can make it
// lie. Header-only, so that the Windows tests and the native engine tests
// compile the same builders.
#pragma once

#include <stdint.h>
#include <zlib.h>

#include <optional>
#include <string>
#include <vector>

#include "format/zip_cipher.h"
#include "format/zip_records.h"

namespace engine_test {

// One archive entry. What is not overridden follows from the content.
struct ZipEntry {
    std::string name;
    std::string content;  // the file's bytes once extracted
    uint16_t method = 0;  // 8: the data is the content deflated
    uint16_t flags = 0;
    uint16_t time = 0x5A2B;  // 11:17:22
    uint16_t date = 0x5AEF;  // 2025-07-15
    std::string extra;
    std::optional<std::string> data;  // the bytes after name and extra field
    std::optional<uint32_t> crc;
    std::optional<uint32_t> compressedSize;
    std::optional<uint32_t> uncompressedSize;
    // Central directory only, which the extractor never reads.
    uint16_t versionMadeBy = 20;
    uint32_t externalAttributes = 0;
};

inline std::string Deflate(const std::string& content) {
    z_stream stream = {};
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, content.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline uint32_t Crc32Of(const std::string& content) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

namespace zip_detail {

inline void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

inline std::string EntryData(const ZipEntry& entry) {
    if (entry.data) return *entry.data;
    return entry.method == ZIP_METHOD_DEFLATED ? Deflate(entry.content) : entry.content;
}

// The fields shared by local and central records, from "version needed" to
// the name length.
inline void PutCommonFields(std::string& out, const ZipEntry& entry) {
    Put16(out, ZIP_VERSION_DEFLATE);
    Put16(out, entry.flags);
    Put16(out, entry.method);
    Put16(out, entry.time);
    Put16(out, entry.date);
    Put32(out, entry.crc.value_or(Crc32Of(entry.content)));
    Put32(out, entry.compressedSize.value_or(static_cast<uint32_t>(EntryData(entry).size())));
    Put32(out, entry.uncompressedSize.value_or(static_cast<uint32_t>(entry.content.size())));
    Put16(out, static_cast<uint32_t>(entry.name.size()));
    Put16(out, static_cast<uint32_t>(entry.extra.size()));
}

}  // namespace zip_detail

// A signature's four bytes, as they stand in a file.
inline std::string Signature(uint32_t signature) {
    std::string out;
    zip_detail::Put32(out, signature);
    return out;
}

// The records as they stand in a file, signatures included. A local record
// carries a 16-byte data descriptor when flag bit 3 is set.
inline std::string LocalRecord(const ZipEntry& entry) {
    std::string out = Signature(ZIP_LOCAL_SIGNATURE);
    zip_detail::PutCommonFields(out, entry);
    out += entry.name + entry.extra + zip_detail::EntryData(entry);
    if (entry.flags & ZIP_FLAG_DESCRIPTOR) {
        out += Signature(ZIP_DESCRIPTOR_SIGNATURE);
        zip_detail::Put32(out, entry.crc.value_or(Crc32Of(entry.content)));
        zip_detail::Put32(out, static_cast<uint32_t>(zip_detail::EntryData(entry).size()));
        zip_detail::Put32(out, static_cast<uint32_t>(entry.content.size()));
    }
    return out;
}

inline std::string CentralRecord(const ZipEntry& entry, uint32_t localOffset) {
    std::string out = Signature(ZIP_CENTRAL_SIGNATURE);
    zip_detail::Put16(out, entry.versionMadeBy);
    zip_detail::PutCommonFields(out, entry);
    zip_detail::Put16(out, 0);  // comment length
    zip_detail::Put16(out, 0);  // disk number start
    zip_detail::Put16(out, 0);  // internal attributes
    zip_detail::Put32(out, entry.externalAttributes);
    zip_detail::Put32(out, localOffset);
    return out + entry.name + entry.extra;
}

inline std::string EndRecord(uint16_t entries, uint32_t centralSize, uint32_t centralOffset,
                             const std::string& comment = "") {
    std::string out = Signature(ZIP_END_SIGNATURE);
    zip_detail::Put16(out, 0);
    zip_detail::Put16(out, 0);
    zip_detail::Put16(out, entries);
    zip_detail::Put16(out, entries);
    zip_detail::Put32(out, centralSize);
    zip_detail::Put32(out, centralOffset);
    zip_detail::Put16(out, static_cast<uint32_t>(comment.size()));
    return out + comment;
}

// Local records, central directory and end record.
inline std::string Archive(const std::vector<ZipEntry>& entries, const std::string& comment = "") {
    std::string locals;
    std::string central;
    for (const ZipEntry& entry : entries) {
        central += CentralRecord(entry, static_cast<uint32_t>(locals.size()));
        locals += LocalRecord(entry);
    }
    return locals + central +
           EndRecord(static_cast<uint16_t>(entries.size()), static_cast<uint32_t>(central.size()),
                     static_cast<uint32_t>(locals.size()), comment);
}

// The three keys of traditional ZIP encryption, as the extractor keeps them.
class ZipKeys {
public:
    explicit ZipKeys(const std::string& password) {
        for (char c : password) Update(static_cast<unsigned char>(c));
    }
    unsigned char StreamByte() const {
        uint32_t t = (keys_[2] | 2) & 0xFFFF;
        return static_cast<unsigned char>(((t * (t ^ 1)) & 0xFFFF) >> 8);
    }
    void Update(unsigned char plain) {
        const z_crc_t* table = get_crc_table();
        keys_[0] = table[(keys_[0] ^ plain) & 0xFF] ^ (keys_[0] >> 8);
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * ZIP_CIPHER_MULTIPLIER + 1;
        keys_[2] = table[(keys_[2] ^ (keys_[1] >> 24)) & 0xFF] ^ (keys_[2] >> 8);
    }

private:
    uint32_t keys_[3] = {ZIP_CIPHER_KEY0, ZIP_CIPHER_KEY1, ZIP_CIPHER_KEY2};
};

// Traditional ZIP encryption of `data` under `password`: the 12-byte header,
// whose last byte is `checkByte`, then the data.
inline std::string Encrypt(const std::string& data, const std::string& password, unsigned char checkByte) {
    ZipKeys keys(password);
    std::string plain = "0123456789A";
    plain += static_cast<char>(checkByte);
    plain += data;
    std::string out;
    for (char c : plain) {
        out += static_cast<char>(static_cast<unsigned char>(c) ^ keys.StreamByte());
        keys.Update(static_cast<unsigned char>(c));
    }
    return out;
}

// Traditionally encrypted `data` decrypted under `password`, the 12-byte
// header included, as the extractor decrypts it.
inline std::string Decrypt(const std::string& data, const std::string& password) {
    ZipKeys keys(password);
    std::string plain;
    for (char c : data) {
        unsigned char p = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ keys.StreamByte());
        plain += static_cast<char>(p);
        keys.Update(p);
    }
    return plain;
}

// An entry whose data and sizes follow from its content.
inline ZipEntry Entry(const std::string& name, const std::string& content, uint16_t method = 0,
                      uint16_t flags = 0) {
    ZipEntry entry;
    entry.name = name;
    entry.content = content;
    entry.method = method;
    entry.flags = flags;
    return entry;
}

// Deterministic, somewhat compressible bytes.
inline std::string Pattern(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>((seed >> 16) % 23 + 'a');
    }
    return data;
}

}  // namespace engine_test
