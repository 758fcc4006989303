// The package's header record. It lives in initialised data so that the
// builder finds it in the file by its magic and fills it in; a stub no builder
// has completed keeps completeMarker 0.
#include "startup/header.h"

SfxHeader sfxHeader __attribute__((used));
