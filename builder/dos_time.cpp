/*
 * Converts a time_t to DOS date and time words via localtime_r. A failed conversion or a year
 * before 1980 becomes 1 January 1980 00:00:00, and a year after 2107 becomes 31 December 2107
 * 23:59:59.
 */
#include "builder/dos_time.h"

namespace {

enum { DOS_FIRST_YEAR = 1980, DOS_LAST_YEAR = 2107, TM_YEAR_BASE = 1900 };

}  // namespace

DosDateTime ToDosDateTime(time_t when) {
    struct tm local {};
    if (!localtime_r(&when, &local) || local.tm_year + TM_YEAR_BASE < DOS_FIRST_YEAR) {
        local = tm{};
        local.tm_year = DOS_FIRST_YEAR - TM_YEAR_BASE;
        local.tm_mday = 1;
    } else if (local.tm_year + TM_YEAR_BASE > DOS_LAST_YEAR) {
        local = tm{};
        local.tm_year = DOS_LAST_YEAR - TM_YEAR_BASE;
        local.tm_mon = 11;
        local.tm_mday = 31;
        local.tm_hour = 23;
        local.tm_min = 59;
        local.tm_sec = 59;
    }
    DosDateTime stamp;
    // Years since 1980 go in bits 9-15, the month (1-12) in bits 5-8 and the day in bits 0-4: 5
    // March 2024 gives 44<<9 | 3<<5 | 5 = 22629.
    stamp.date = uint16_t((local.tm_year + TM_YEAR_BASE - DOS_FIRST_YEAR) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    stamp.time = uint16_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return stamp;
}
