// MS-DOS date and time, as ZIP entries store them: a clock reading without a
// zone, two-second steps, years 1980 to 2107.
#pragma once

#include <stdint.h>
#include <time.h>

struct DosDateTime {
    uint16_t date;
    uint16_t time;
};

// Local: the clock of the builder's time zone, what ZIP tools write.
// Utc: the same reading in every time zone, for reproducible packages.
enum class DosZone { Local, Utc };

// Times before 1980 become its first second, times after 2107 its last.
DosDateTime ToDosDateTime(time_t when, DosZone zone);
