/*
 * Decodes the local header's MS-DOS time and date, clamps every field into a range the platform
 * accepts, then converts the local time to UTC. It sets that time as the output file's creation,
 * access and write times.
 */
#include "extract/file_time.h"

#include <windows.h>

#include "extract/state.h"

// Years run from 1980 to 2107, so the century rule matters only for 2100, which is not a leap
// year, while 2000 is.
static bool IsLeapYear(unsigned year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

static unsigned DaysInMonth(unsigned month, unsigned year) {
    static const unsigned char days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (month == 2 && IsLeapYear(year)) ? 29 : days[month - 1];
}

void SetOutputFileTime() {
    unsigned time = extractState.header.time;
    unsigned date = extractState.header.date;
    // Seconds are stored halved in bits 0–4, minutes in bits 5–10 and hours in bits 11–15. For
    // example, time 0x4A3E gives hours 9, minutes 17 and halfSeconds 30, which is clamped to 29
    // (58 seconds).
    unsigned halfSeconds = time & 0x1F;
    unsigned minutes = (time >> 5) & 0x3F;
    unsigned hours = time >> 11;
    unsigned day = date & 0x1F;
    unsigned month = (date >> 5) & 0x0F;
    unsigned years = date >> 9;  // since 1980
    if (halfSeconds > 29) halfSeconds = 29;
    if (minutes > 59) minutes = 59;
    if (hours > 23) hours = 23;
    // A day or month of zero is invalid in the DOS format and is raised to 1.
    if (day == 0) day = 1;
    if (month == 0) month = 1;
    if (month > 12) month = 12;
    // The platform refuses a day the month does not have (31 April):
    // the file gets the month's last day instead.
    unsigned lastDay = DaysInMonth(month, 1980 + years);
    if (day > lastDay) day = lastDay;

    FILETIME local;
    FILETIME universal;
    DosDateTimeToFileTime(static_cast<WORD>((years << 9) | (month << 5) | day),
                          static_cast<WORD>((hours << 11) | (minutes << 5) | halfSeconds), &local);
    LocalFileTimeToFileTime(&local, &universal);
    SetFileTime(LongToHandle(extractState.outputFile), &universal, &universal, &universal);
}
