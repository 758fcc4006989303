/*
 * Checks a planned spanned set by walking its volume parts the way the extractor does. SpanReader
 * holds a volume and offset over the parts. A read that would cross a volume's end fails and
 * leaves the position at that end, and ReadSwitching then retries the whole read from the next
 * volume's start. WalkSpanLikeExtractor reads one 4-byte signature at a time and hands each local
 * entry to WalkLocalEntry, which reads the header, name, extra field and encryption header and
 * passes over the data across volumes with ReadData. The walk stops at the first central directory
 * entry or at the first error text.
 */
#include "builder/span/span_walk.h"

#include "builder/zip/entry_names.h"

#include <algorithm>

#include "builder/base/hex.h"
#include "builder/base/little_endian.h"
#include "builder/zip/aes_cipher.h"
#include "format/package_limits.h"
#include "format/zip_cipher.h"
#include "format/zip_parse.h"

namespace {

// Disks are shown counted from 1, while SpanPosition counts volumes from 0.
std::string Where(const SpanPosition& at) { return "disk " + std::to_string(at.volume + 1) + " at " + Hex(at.offset); }

// The extractor's file position in the set, with its reads and seeks.
class SpanReader {
public:
    explicit SpanReader(const VolumeParts& volumes, SpanPosition at = {}) : volumes_(volumes), at_(at) {}

    const SpanPosition& At() const { return at_; }
    bool Read(void* buffer, size_t n) {
        const VolumePart& part = volumes_[size_t(at_.volume)];
        // Comparing the offset with the size first keeps offset + n from being computed, so it
        // cannot overflow. Parking at part.size makes a following Switch continue from the next
        // volume's offset 0.
        if (at_.offset > part.size || n > part.size - at_.offset) {
            at_.offset = part.size;  // a short read: the walk goes on with the next volume
            return false;
        }
        if (!part.file->ReadAt(part.begin + at_.offset, buffer, n)) return false;
        at_.offset += n;
        return true;
    }
    // Seek may move past the volume's size; Left then gives 0 and the next Read fails short, which
    // sends the walk on to the next volume.
    void Seek(uint64_t n) { at_.offset += n; }
    // The next disk; false when there is none.
    bool Switch() {
        // On the last volume there is nowhere to go, and the read that asked for the switch fails
        // for good.
        if (size_t(at_.volume) + 1 >= volumes_.size()) return false;
        at_ = {at_.volume + 1, 0};
        return true;
    }
    // A record read whole, after a switch when the volume ends inside it.
    bool ReadSwitching(void* buffer, size_t n) { return Read(buffer, n) || (Switch() && Read(buffer, n)); }
    uint64_t Left() const {
        const VolumePart& part = volumes_[size_t(at_.volume)];
        return at_.offset < part.size ? part.size - at_.offset : 0;
    }

private:
    const VolumeParts& volumes_;
    SpanPosition at_;
};

// Reads entry data as the input stream does: what the volume has, then the
// rest from the next one. False when the set ends first. Data passed over
// (a folder's, or declined at the overwrite prompt) goes the same way.
bool ReadData(SpanReader& reader, uint64_t size) {
    // Example: with 10 bytes to pass over and 6 left on the volume, it seeks 6, switches, then
    // takes the remaining 4. A size of 0 returns at once without switching, and a volume with
    // nothing left is switched past immediately.
    uint64_t left = size;
    for (;;) {
        uint64_t take = std::min(left, reader.Left());
        reader.Seek(take);
        left -= take;
        if (left == 0) return true;
        if (!reader.Switch()) return false;
    }
}

// One local entry from after its signature; an error text, or empty.
std::string WalkLocalEntry(SpanReader& reader, WalkedLocalEntry& entry, const TargetCodePage& page) {
    // The caller has already consumed the signature, so it is written back into the buffer and the
    // parser sees a whole record.
    uint8_t header[ZIP_LOCAL_RECORD_SIZE];
    PutLe32(header, ZIP_LOCAL_SIGNATURE);
    ZipLocalFields local;
    // A header cut by the volume's end is read again, whole, from the start of the next volume.
    if (!reader.ReadSwitching(header + ZIP_SIGNATURE_SIZE, sizeof header - ZIP_SIGNATURE_SIZE)) {
        return "a local header is cut short at " + Where(reader.At());
    }
    ParseZipLocalHeader(header, sizeof header, &local);
    entry.flags = local.flags;
    entry.method = local.method;
    entry.dosTime = local.dosTime;
    entry.crc = local.crc;
    entry.compressedSize = local.compressedSize;
    entry.uncompressedSize = local.uncompressedSize;
    if (local.nameLength > ZIP_NAME_MAX) {
        return "a name longer than " + std::to_string(ZIP_NAME_MAX) + " bytes at " + Where(reader.At());
    }
    entry.name.resize(local.nameLength);
    // The name is read without switching, so a name cut by the volume's end stops the walk.
    if (!reader.Read(&entry.name[0], local.nameLength)) return "a name is cut by the end of " + Where(reader.At());
    bool aes = local.method == ZIP_METHOD_AES;
    // Only an AES entry keeps its extra field, because its strength is needed to size the
    // encryption header. For other entries the field is sought past.
    if (aes) {
        entry.aesExtra.resize(local.extraLength);
        if (!reader.Read(entry.aesExtra.data(), local.extraLength)) {
            return "the extra field of " + entry.name + " is cut by the end of " + Where(reader.At());
        }
    } else {
        reader.Seek(local.extraLength);
    }
    // The position is taken before any encryption header is read, so entry.data points at that
    // header's first byte.
    entry.data = reader.At();
    bool folder = NamesFolder(entry.name, NamePage(entry.flags, page));
    uint64_t data = entry.compressedSize;
    // Folders are walked with no encryption header even when their flags say encrypted.
    if (!folder && (aes || (entry.flags & ZIP_FLAG_ENCRYPTED))) {
        // An AES entry's salt and verifier are read as its encryption header is.
        size_t headerSize = ZIP_ENCRYPTION_HEADER_SIZE;
        if (aes) {
            // A minimal ZipEntry lets EntryAesStrength judge the extra field against the
            // compressed size.
            ZipEntry probe;
            probe.method = local.method;
            probe.localExtra = entry.aesExtra;
            probe.compressedSize = entry.compressedSize;
            int strength = EntryAesStrength(probe);
            if (strength == 0) return "the AES extra field of " + entry.name + " is not one the extractor takes";
            headerSize = size_t(ZipAesSaltSize(strength) + ZIP_AES_VERIFIER_SIZE);
        }
        uint8_t cryptoHeader[ZIP_AES_MAX_SALT + ZIP_AES_VERIFIER_SIZE];
        static_assert(sizeof cryptoHeader >= ZIP_ENCRYPTION_HEADER_SIZE, "either header fits");
        // Checking data < headerSize first keeps data -= headerSize from wrapping around below
        // zero.
        if (data < headerSize || !reader.Read(cryptoHeader, headerSize)) {
            return "the encryption header of " + entry.name + " is cut by the end of " + Where(reader.At());
        }
        data -= headerSize;
    }
    if (!ReadData(reader, data)) return "the data of " + entry.name + " runs past the last disk";
    // The descriptor is sought past rather than read. If that lands beyond the volume's end, the
    // next signature read comes up short and moves to the next volume.
    if (entry.flags & ZIP_FLAG_DESCRIPTOR) reader.Seek(ZIP_DESCRIPTOR_RECORD_SIZE);
    return "";
}

}  // namespace

SpanWalk WalkSpanLikeExtractor(const VolumeParts& volumes, const TargetCodePage& page) {
    SpanWalk walk;
    // SpanReader indexes the first volume, so an empty set must be refused before it is made.
    if (volumes.empty()) {
        walk.error = "the set has no disks";
        return walk;
    }
    SpanReader reader(volumes);
    for (;;) {
        uint8_t signature[ZIP_SIGNATURE_SIZE];
        if (!reader.ReadSwitching(signature, sizeof signature)) {
            walk.error = "the walk runs past the last disk without reaching a central directory";
            return walk;
        }
        // The position is taken after ReadSwitching, so it names the volume where the signature
        // was actually read. For example, a read that ends at offset 4 gives a record at offset 0.
        SpanPosition record{reader.At().volume, reader.At().offset - ZIP_SIGNATURE_SIZE};
        uint32_t value = GetLe32(signature);
        if (value == ZIP_LOCAL_SIGNATURE) {
            WalkedLocalEntry entry;
            entry.header = record;
            walk.error = WalkLocalEntry(reader, entry, page);
            if (!walk.error.empty()) return walk;
            walk.entries.push_back(entry);
        } else if (value == ZIP_CENTRAL_SIGNATURE) {
            // Nothing after the first central directory entry is walked.
            walk.centralStart = record;
            return walk;
        } else if (value == ZIP_END_SIGNATURE) {
            walk.error = "the walk meets an end record before any central directory entry, at " + Where(record);
            // Any other value falls through and the loop reads the next 4 bytes, so zero fill and
            // unknown bytes are stepped over 4 at a time.
            return walk;
        }
    }
}
