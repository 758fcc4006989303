// The command line's tail: what follows the program's name.
#pragma once

// The text after the program name, in place. A quoted name ends at its
// closing quote, an unquoted one at the first blank; only that one character
// is stepped over, so after a quoted name the tail keeps its leading blank.
char* FindCommandTail(char* line);
