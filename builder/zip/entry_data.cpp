/*
 * Reads, checks and copies the data of single ZIP entries. DataCheck does the checking on every
 * path: it is fed the unencrypted compressed bytes in order, inflates them when the entry is
 * deflated, and keeps a running CRC-32 and size that Finish compares with the entry. CopyEntryData
 * feeds it the bytes it copies unless the entry is encrypted; VerifyEntryData first removes
 * traditional or AES encryption, then feeds it; PlainEntryData inflates a whole small entry in one
 * call without a CRC-32 check.
 */
#include "builder/zip/entry_data.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "builder/base/check_report.h"
#include "builder/base/errors.h"
#include "builder/base/progress_line.h"
#include "builder/zip/aes_cipher.h"
#include "builder/zip/extra_field.h"
#include "builder/zip/zip_reader.h"

namespace {

// 64 KiB per read and per inflate output pass; negative window bits make zlib read raw deflate
// data with no zlib header, as ZIP stores it.
enum { CHUNK_SIZE = 1 << 16, RAW_DEFLATE_WINDOW_BITS = -15 };

// Follows the plain data of one entry and tells whether it matches the entry.
class DataCheck {
public:
    // crcStored false: an AE-2 entry's CRC-32 of 0, which is not compared.
    DataCheck(const InputFile& source, const ZipEntry& entry, bool crcStored = true)
        : source_(source), entry_(entry), crcStored_(crcStored) {
        // The inflate state exists only for deflated entries; the destructor tests the same
        // method, so the referenced entry must keep its method while the check lives.
        if (entry.method == ZIP_METHOD_DEFLATED && inflateInit2(&stream_, RAW_DEFLATE_WINDOW_BITS) != Z_OK) {
            throw Refusal("out of memory");
        }
    }
    ~DataCheck() {
        if (entry_.method == ZIP_METHOD_DEFLATED) inflateEnd(&stream_);
    }
    DataCheck(const DataCheck&) = delete;
    DataCheck& operator=(const DataCheck&) = delete;

    void Feed(const uint8_t* data, size_t n) {
        if (entry_.method == ZIP_METHOD_DEFLATED) {
            Inflate(data, n);
        } else {
            Count(data, n);
        }
    }

    void Finish() {
        // A deflate stream is never empty, not even behind an encryption header.
        if (entry_.method == ZIP_METHOD_DEFLATED && !ended_) {
            RefuseEntry(source_, entry_, "the deflate stream is cut short (damaged archive)");
        }
        // A stored entry that declares 10 bytes but holds 8 is refused here with "unpacks to 8
        // bytes, not 10"; one that holds more never gets here, because Count stops it.
        if (plainSize_ != entry_.uncompressedSize) {
            RefuseEntry(source_, entry_, "the data unpacks to " + std::to_string(plainSize_) + " bytes, not " +
                                             std::to_string(entry_.uncompressedSize) + " (damaged archive)");
        }
        if (crcStored_ && crc_ != entry_.crc) RefuseEntry(source_, entry_, "the data does not match its CRC-32 (damaged archive)");
    }

private:
    // Refuses as soon as the running total passes the declared size, so data that inflates far
    // beyond it is stopped within one 64 KiB output pass instead of being inflated to the end.
    void Count(const uint8_t* data, size_t n) {
        crc_ = uint32_t(crc32(crc_, data, uInt(n)));
        plainSize_ += n;
        if (plainSize_ > entry_.uncompressedSize) {
            RefuseEntry(source_, entry_, "the data unpacks to more than its uncompressed size (damaged archive)");
        }
    }

    void Inflate(const uint8_t* data, size_t n) {
        if (ended_ && n > 0) {
            RefuseEntry(source_, entry_, "the deflate stream ends before the compressed size says (damaged archive)");
        }
        stream_.next_in = const_cast<uint8_t*>(data);
        stream_.avail_in = uInt(n);
        // Each pass fills at most plain_ and counts what came out; Z_BUF_ERROR only means no
        // progress was possible in that pass and is not taken as damage.
        while (stream_.avail_in > 0 && !ended_) {
            stream_.next_out = plain_;
            stream_.avail_out = sizeof plain_;
            int result = inflate(&stream_, Z_NO_FLUSH);
            Count(plain_, sizeof plain_ - stream_.avail_out);
            if (result == Z_STREAM_END) {
                ended_ = true;
            } else if (result != Z_OK && result != Z_BUF_ERROR) {
                RefuseEntry(source_, entry_, "the deflate stream is damaged");
            }
        }
        if (ended_ && stream_.avail_in > 0) {
            RefuseEntry(source_, entry_, "the deflate stream ends before the compressed size says (damaged archive)");
        }
    }

    const InputFile& source_;
    const ZipEntry& entry_;
    bool crcStored_;
    z_stream stream_{};
    uint8_t plain_[CHUNK_SIZE];
    bool ended_ = false;
    uint32_t crc_ = 0;
    uint64_t plainSize_ = 0;
};

}  // namespace

void CopyEntryData(const InputFile& source, const ZipEntry& entry, OutputWriter& out, const EntryEncrypter& encrypt,
                   ProgressLine& progress) {
    std::vector<uint8_t> chunk(CHUNK_SIZE);
    bool checked = !entry.IsEncrypted();
    DataCheck check(source, entry);
    for (uint64_t done = 0; done < entry.compressedSize;) {
        size_t n = size_t(std::min<uint64_t>(CHUNK_SIZE, entry.compressedSize - done));
        if (!source.ReadAt(entry.dataOffset + done, chunk.data(), n)) {
            RefuseEntry(source, entry, "its data is cut short (damaged archive)");
        }
        // The check reads the chunk before encrypt changes it in place; the other order would feed
        // it ciphertext.
        if (checked) check.Feed(chunk.data(), n);
        if (encrypt) encrypt(chunk.data(), n);
        out.Write(chunk.data(), n);
        done += n;
        progress.Advance(0, n);
    }
    if (checked) check.Finish();
}

void VerifyEntryData(const InputFile& source, const ZipEntry& entry, const std::string& password) {
    VerifyEntryData(source, entry, password, [&](uint64_t at, uint8_t* buffer, size_t n) {
        return source.ReadAt(entry.dataOffset + at, buffer, n);
    });
}

namespace {

// An AES entry: the verifier, the data as with any other entry, then the code.
void VerifyAesEntryData(const InputFile& source, const ZipEntry& entry, const std::string& password, int strength,
                        const EntryDataReader& read) {
    size_t saltSize = size_t(ZipAesSaltSize(strength));
    std::vector<uint8_t> head(saltSize + ZIP_AES_VERIFIER_SIZE);
    if (!read(0, head.data(), head.size())) RefuseEntry(source, entry, "its salt is cut short (damaged archive)");
    AesEntryCipher cipher(password, strength, head.data());
    if (cipher.Verifier()[0] != head[saltSize] || cipher.Verifier()[1] != head[saltSize + 1]) {
        RefuseEntry(source, entry, "the password does not fit it");
    }
    std::vector<uint8_t> data;
    // The AES extra field holds the real compression method, and the compressed size loses the AES
    // overhead so the loop below stops where the authentication code begins.
    FindExtraRecord(entry.localExtra, ZIP_EXTRA_AES, &data);
    ZipAesField field = ParseZipAesField(data.data());
    ZipEntry plain = entry;
    plain.method = field.method;
    plain.compressedSize = entry.compressedSize - ZipAesOverhead(strength);
    // An AE-2 entry with a CRC-32 of 0 has its CRC left uncompared; its size and deflate stream
    // are still checked.
    DataCheck check(source, plain, !(field.vendorVersion == ZIP_AES_AE2 && entry.crc == 0));
    std::vector<uint8_t> chunk(CHUNK_SIZE);
    uint64_t at = head.size(), end = head.size() + plain.compressedSize;
    while (at < end) {
        size_t n = size_t(std::min<uint64_t>(CHUNK_SIZE, end - at));
        if (!read(at, chunk.data(), n)) RefuseEntry(source, entry, "its data is cut short (damaged archive)");
        cipher.Decrypt(chunk.data(), n);
        check.Feed(chunk.data(), n);
        at += n;
    }
    uint8_t stored[ZIP_AES_CODE_SIZE];
    if (!read(end, stored, sizeof stored)) RefuseEntry(source, entry, "its authentication code is cut short (damaged archive)");
    // The code is compared only after every data byte has gone through Decrypt, and before Finish,
    // so changed data is reported as a failed authentication code rather than a CRC mismatch.
    if (cipher.Code() != std::vector<uint8_t>(stored, stored + sizeof stored)) {
        RefuseEntry(source, entry, "its authentication code does not match: the data was changed or damaged");
    }
    check.Finish();
}

}  // namespace

void VerifyEntryData(const InputFile& source, const ZipEntry& entry, const std::string& password,
                     const EntryDataReader& read) {
    std::vector<uint8_t> chunk(CHUNK_SIZE);
    uint64_t done = 0;
    // A nonzero AES strength sends the entry down the AES path; otherwise it is read as plain or
    // traditionally encrypted.
    int strength = EntryAesStrength(entry);
    if (strength != 0) {
        VerifyAesEntryData(source, entry, password, strength, read);
        return;
    }
    std::unique_ptr<TraditionalCipher> cipher;
    if (entry.IsEncrypted()) {
        cipher = std::make_unique<TraditionalCipher>(password);
        uint8_t header[ZIP_ENCRYPTION_HEADER_SIZE];
        if (entry.compressedSize < sizeof header || !read(0, header, sizeof header)) {
            RefuseEntry(source, entry, "its encryption header is cut short (damaged archive)");
        }
        cipher->Decrypt(header, sizeof header);
        // The decrypted header's last byte must equal the high byte of the CRC-32, or of the DOS
        // time when the entry has a data descriptor.
        uint8_t expected = (entry.flags & ZIP_FLAG_DESCRIPTOR) ? uint8_t(entry.dosTime >> 8) : uint8_t(entry.crc >> 24);
        if (header[sizeof header - 1] != expected) RefuseEntry(source, entry, "the password does not fit it");
        done = sizeof header;
    }
    ZipEntry plain = entry;
    plain.compressedSize -= done;
    DataCheck check(source, plain);
    // done starts past the header, so reads keep counting from the data's first byte while only
    // the data after the header reaches the check.
    for (; done < entry.compressedSize;) {
        size_t n = size_t(std::min<uint64_t>(CHUNK_SIZE, entry.compressedSize - done));
        if (!read(done, chunk.data(), n)) {
            RefuseEntry(source, entry, "its data is cut short (damaged archive)");
        }
        if (cipher) cipher->Decrypt(chunk.data(), n);
        check.Feed(chunk.data(), n);
        done += n;
    }
    check.Finish();
}

void ReportDataVerified(Report& report, int unverified) {
    if (unverified > 0) {
        report.Line("data", std::to_string(unverified) + " encrypted entries not verified: give --password");
    } else {
        report.Line("data", "every entry decoded and its CRC-32 verified");
    }
}

// Returns empty for an encrypted entry, a folder, one over PLAIN_DATA_MAX, a failed read, another
// method or a damaged stream, so callers cannot tell these from an entry whose data is empty.
std::vector<uint8_t> PlainEntryData(const InputFile& source, const ZipEntry& entry) {
    std::vector<uint8_t> plain;
    if (entry.IsEncrypted() || entry.IsFolder() || entry.uncompressedSize > PLAIN_DATA_MAX) return plain;
    std::vector<uint8_t> data(size_t(entry.compressedSize));
    if (!data.empty() && !source.ReadAt(entry.dataOffset, data.data(), data.size())) return plain;
    if (entry.method == ZIP_METHOD_STORED) return data;
    if (entry.method != ZIP_METHOD_DEFLATED) return plain;
    plain.resize(size_t(entry.uncompressedSize));
    z_stream stream{};
    if (inflateInit2(&stream, RAW_DEFLATE_WINDOW_BITS) != Z_OK) return {};
    stream.next_in = data.data();
    stream.avail_in = uInt(data.size());
    stream.next_out = plain.data();
    stream.avail_out = uInt(plain.size());
    // The buffer is sized to the declared size, so one Z_FINISH call must end the stream and fill
    // it exactly; a shorter stream leaves avail_out nonzero, a longer one never reaches
    // Z_STREAM_END, and either yields empty.
    int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.avail_out != 0) plain.clear();
    return plain;
}
