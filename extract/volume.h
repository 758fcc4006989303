// The volumes of a spanned set: one per disk, each disk known by its label.
#pragma once

#include <stdint.h>

// Closes the archive file, makes the user insert disk `wanted` and opens its
// volume file (".EXE" when `exeNaming`, else ".ZIP").
void SwitchVolume(uint16_t wanted, int exeNaming);

// The disk number of a "PKBACK#" label on `drive` ("A:"), or 0xFFFF.
uint16_t ReadVolumeNumber(const char* drive);
