// Bounded formatting: wsprintfA's rules, never written past the buffer.
#pragma once

// Formats into `buffer` of `size` bytes (terminator included); a longer
// result is cut.
void FormatText(char* buffer, int size, const char* format, ...);
