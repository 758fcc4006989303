/*
 * Packs a time_t into the two 16-bit fields a ZIP entry stores, reading the clock in UTC or local
 * time; a failed reading or a year before 1980 becomes the first second of 1980.
 */
#include "builder/zip/dos_time.h"

namespace {

enum { DOS_FIRST_YEAR = 1980, DOS_LAST_YEAR = 2107, TM_YEAR_BASE = 1900 };

}  // namespace

DosDateTime ToDosDateTime(time_t when, DosZone zone) {
    struct tm reading {};
    bool known = zone == DosZone::Utc ? gmtime_r(&when, &reading) != nullptr : localtime_r(&when, &reading) != nullptr;
    if (!known || reading.tm_year + TM_YEAR_BASE < DOS_FIRST_YEAR) {
        reading = tm{};
        reading.tm_year = DOS_FIRST_YEAR - TM_YEAR_BASE;
        reading.tm_mday = 1;
    } else if (reading.tm_year + TM_YEAR_BASE > DOS_LAST_YEAR) {
        reading = tm{};
        reading.tm_year = DOS_LAST_YEAR - TM_YEAR_BASE;
        reading.tm_mon = 11;
        reading.tm_mday = 31;
        reading.tm_hour = 23;
        reading.tm_min = 59;
        reading.tm_sec = 59;
    }
    DosDateTime stamp;
    stamp.date = uint16_t((reading.tm_year + TM_YEAR_BASE - DOS_FIRST_YEAR) << 9 | (reading.tm_mon + 1) << 5 | reading.tm_mday);
    // Seconds are halved, dropping an odd one: 13:45:31 packs as 13<<11 | 45<<5 | 15 = 28079.
    stamp.time = uint16_t(reading.tm_hour << 11 | reading.tm_min << 5 | reading.tm_sec / 2);
    return stamp;
}
