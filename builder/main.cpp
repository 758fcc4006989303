#include "startup/sfx_header.h"
int main() { return 0; }
