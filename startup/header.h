// The package's header record in the stub's own image.
#pragma once

#include "format/package_header.h"

// The package's header in the stub's initialised data; the builder fills it in.
extern SfxHeader sfxHeader;
