/*
 * Defines the globals declared in state.h. Apart from programTitle, all start zeroed as static
 * storage: pointers are null and settings are 0 until start-up fills them.
 */
#include "startup/state.h"

const char programTitle[] = "Vellox Self-Extractor";

HINSTANCE instanceHandle;
int cjkFlag;
HFONT cjkFont;
HCURSOR waitCursor;
HCURSOR arrowCursor;

HMODULE shellLibrary;
int newShell;

char* customTitle;
char* infoText;
char* messageBuffer;
char* startupMessage;
char packagePath[PATH_BUFFER_SIZE];
unsigned char runAfterRecord[RUN_RECORD_MAX];
uint32_t runAfterRecordSize;

char unzipFolder[PATH_BUFFER_SIZE];
int overwriteSetting;
int unattendedSetting;
int quietSetting;
