/*
 * Defines, once each, the process-wide records of the extraction engine declared in
 * extract/state.h.
 */
#include "extract/state.h"

ExtractState extractState;

unsigned char zipSignatures[SIGNATURE_COUNT][4];

ArchiveInput archiveInput;
OutputSink outputSink;

unsigned char* InflateWindow;
int MemoryMode;

uint32_t Crc32Table[256];
uint32_t Crc32Register;

uint32_t keys[3];
char* enteredPassword;
