#include "builder/package/source_date.h"

#include <errno.h>
#include <stdlib.h>

#include "builder/base/errors.h"
#include "builder/base/little_endian.h"
#include "builder/zip/dos_time.h"

namespace {

enum { PE_TIME_STAMP_OFFSET = 8 };  // signature, Machine, NumberOfSections

// The extended timestamp extra field: a flags byte, then a signed 32-bit Unix time
// for each of its three lowest bits that is set (modification, access,
// creation), as far as the record holds them: central records carry only the
// first.
enum : uint16_t { EXTRA_TIMESTAMP = 0x5455 };
enum { EXTRA_RECORD_HEADER = 4, TIMESTAMP_KINDS = 3 };

uint32_t DosStamp(uint16_t date, uint16_t time) { return uint32_t(date) << 16 | time; }

void ClampExtraTimes(std::vector<uint8_t>& extra, time_t epoch) {
    int32_t latest = epoch > time_t(INT32_MAX) ? INT32_MAX : int32_t(epoch);
    size_t at = 0;
    while (extra.size() - at >= EXTRA_RECORD_HEADER) {
        size_t size = GetLe16(&extra[at + 2]);
        if (size > extra.size() - at - EXTRA_RECORD_HEADER) return;
        if (GetLe16(&extra[at]) == EXTRA_TIMESTAMP && size >= 1) {
            uint8_t present = extra[at + EXTRA_RECORD_HEADER];
            size_t field = at + EXTRA_RECORD_HEADER + 1, end = at + EXTRA_RECORD_HEADER + size;
            for (int kind = 0; kind < TIMESTAMP_KINDS && end - field >= 4; ++kind) {
                if (!(present & (1 << kind))) continue;
                if (int32_t(GetLe32(&extra[field])) > latest) PutLe32(&extra[field], uint32_t(latest));
                field += 4;
            }
        }
        at += EXTRA_RECORD_HEADER + size;
    }
}

}  // namespace

std::optional<time_t> ReadSourceDateEpoch(const char* value) {
    if (!value || !*value) return std::nullopt;
    // Digits only: strtoll alone would take blanks and signs.
    errno = 0;
    char* end = nullptr;
    long long seconds = value[0] >= '0' && value[0] <= '9' ? strtoll(value, &end, 10) : -1;
    if (seconds < 0 || *end != '\0' || errno != 0 || time_t(seconds) != seconds) {
        throw UsageError("SOURCE_DATE_EPOCH must be a number of seconds since 1970, not '" + std::string(value) + "'");
    }
    return time_t(seconds);
}

void ClampEntryTime(ZipEntry& entry, time_t epoch) {
    ClampExtraTimes(entry.localExtra, epoch);
    ClampExtraTimes(entry.centralExtra, epoch);
    if (entry.IsEncrypted() && (entry.flags & ZIP_FLAG_DESCRIPTOR)) return;
    DosDateTime latest = ToDosDateTime(epoch, DosZone::Utc);
    if (DosStamp(entry.dosDate, entry.dosTime) > DosStamp(latest.date, latest.time)) {
        entry.dosDate = latest.date;
        entry.dosTime = latest.time;
    }
}

void ClampLinkTime(std::vector<uint8_t>& image, uint32_t lfanew, time_t epoch) {
    size_t at = size_t(lfanew) + PE_TIME_STAMP_OFFSET;
    if (at + 4 > image.size()) return;
    uint32_t latest = epoch > time_t(UINT32_MAX) ? UINT32_MAX : uint32_t(epoch);
    if (GetLe32(&image[at]) > latest) PutLe32(&image[at], latest);
}
