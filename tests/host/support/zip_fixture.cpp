/*
 * Writes ZIP archives into memory for the tests, and raw-deflates text for entries of method 8.
 * MakeZip makes two passes over the entries: the first writes each local header with its data and
 * records where it began, and the second writes the central directory from those offsets. The end
 * record then points at the directory. The CRC and size chosen in the first pass are kept so that
 * both headers carry the same values, overrides included, and the returned offsets let a test find
 * and patch any record.
 */
#include "support/zip_fixture.h"

#include <zlib.h>

#include <stdexcept>

#include "format/zip_records.h"

namespace {

// Low byte first: 0x5021 is written as 0x21, 0x50.
void Append16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Append32(std::vector<uint8_t>& b, uint32_t v) {
    Append16(b, uint16_t(v));
    Append16(b, uint16_t(v >> 16));
}

void AppendText(std::vector<uint8_t>& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

}  // namespace

FixtureEntry Entry(const std::string& name, const std::string& data, uint16_t method, uint16_t flags) {
    FixtureEntry entry;
    entry.name = name;
    entry.data = data;
    entry.method = method;
    entry.flags = flags;
    return entry;
}

FixtureZip MakeZip(const std::vector<FixtureEntry>& entries) {
    FixtureZip zip;
    std::vector<uint8_t>& b = zip.bytes;
    std::vector<uint32_t> crcs, sizes;
    for (const FixtureEntry& e : entries) {
        // An override wins over the computed CRC-32, so a test can store a wrong one; value_or
        // still evaluates crc32 either way.
        uint32_t crc = e.crc.value_or(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))));
        uint32_t size = e.uncompressedSize.value_or(uint32_t(e.data.size()));
        crcs.push_back(crc);
        sizes.push_back(size);
        zip.localOffsets.push_back(b.size());
        Append32(b, ZIP_LOCAL_SIGNATURE);
        Append16(b, ZIP_VERSION_DEFLATE);
        Append16(b, e.flags);
        Append16(b, e.method);
        Append16(b, 0x6000);  // 12:00:00
        Append16(b, 0x5021);  // 2020-01-01
        Append32(b, crc);
        // The compressed size is the stored data's length in both headers, while the size after it
        // may be overridden to disagree.
        Append32(b, uint32_t(e.data.size()));
        Append32(b, size);
        Append16(b, uint16_t(e.name.size()));
        Append16(b, 0);
        AppendText(b, e.name);
        AppendText(b, e.data);
    }
    zip.centralOffset = b.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const FixtureEntry& e = entries[i];
        Append32(b, ZIP_CENTRAL_SIGNATURE);
        Append16(b, 0x031E);  // Unix, 3.0
        Append16(b, ZIP_VERSION_DEFLATE);
        Append16(b, e.flags);
        Append16(b, e.method);
        Append16(b, 0x6000);
        Append16(b, 0x5021);
        Append32(b, crcs[i]);
        Append32(b, uint32_t(e.data.size()));
        Append32(b, sizes[i]);
        Append16(b, uint16_t(e.name.size()));
        // centralExtra goes only into the central record; the local header's extra length is zero.
        Append16(b, uint16_t(e.centralExtra.size()));
        Append16(b, 0);
        Append16(b, 0);
        Append16(b, 0);
        Append32(b, 0);
        Append32(b, uint32_t(zip.localOffsets[i]));
        AppendText(b, e.name);
        b.insert(b.end(), e.centralExtra.begin(), e.centralExtra.end());
    }
    zip.endRecordOffset = b.size();
    Append32(b, ZIP_END_SIGNATURE);
    Append16(b, 0);
    Append16(b, 0);
    Append16(b, uint16_t(entries.size()));
    Append16(b, uint16_t(entries.size()));
    // The directory's size is the span between its start and the end record.
    Append32(b, uint32_t(zip.endRecordOffset - zip.centralOffset));
    Append32(b, uint32_t(zip.centralOffset));
    Append16(b, 0);
    return zip;
}

std::string Deflate(const std::string& text) {
    z_stream s{};
    // A window of -15 gives raw deflate with no zlib header or trailer.
    if (deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    // deflateBound makes the buffer large enough for one Z_FINISH call to end the stream.
    std::string out(deflateBound(&s, uLong(text.size())), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    s.avail_in = uInt(text.size());
    s.next_out = reinterpret_cast<Bytef*>(&out[0]);
    s.avail_out = uInt(out.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}
