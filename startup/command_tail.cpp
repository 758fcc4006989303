/*
 * Finds where the program name ends in a command line, so that the rest can be read as switches.
 */
#include "startup/command_tail.h"

char* FindCommandTail(char* line) {
    char endMark = (line[0] == '"') ? '"' : ' ';
    char* scan = line;
    if (*scan != '\0') {
        ++scan;  // the first character is not examined
    }
    while (*scan != '\0' && *scan != endMark) {
        ++scan;
    }
    if (*scan == endMark) {
        ++scan;
    }
    return scan;
}
