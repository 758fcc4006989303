// MS-DOS date and time, as ZIP entries store them: local time, two-second steps,
// years 1980 to 2107.
#pragma once

#include <stdint.h>
#include <time.h>

struct DosDateTime {
    uint16_t date;
    uint16_t time;
};

// Times before 1980 become its first second, times after 2107 its last.
DosDateTime ToDosDateTime(time_t when);
