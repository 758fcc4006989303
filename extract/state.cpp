#include "extract/state.h"

ExtractState extractState = {
    HFILE_ERROR, 0, 0, 1, {}, 0, 0, {}, {}, HFILE_ERROR, {}, 0, {}, {}, 0, 0, 0, 0, 0,
};

unsigned char zipSignatures[SIGNATURE_COUNT][4];

ArchiveInput archiveInput;
OutputSink outputSink;

unsigned char* InflateWindow;
int MemoryMode;

uint32_t Crc32Table[256];
uint32_t Crc32Register;

uint32_t keys[3];
char* enteredPassword;
