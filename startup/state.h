// Process-wide values that start-up prepares and the other subsystems read.
#pragma once

#include <windows.h>

#include "format/package_header.h"
#include "format/run_after.h"

// Fixed buffer capacities, terminators included.
enum {
    PATH_BUFFER_SIZE = COMMAND_FOLDER_MAX + 1,
    MESSAGE_BUFFER_SIZE = 500,
    CUSTOM_TITLE_SIZE = COMMAND_TITLE_MAX + 1,
    INFO_TEXT_SIZE = COMMAND_INFO_MAX + 1,
    STARTUP_MESSAGE_SIZE = COMMAND_STARTUP_MESSAGE_MAX + 1,
};

// The fixed program title: caption of every message box.
extern const char programTitle[];

extern HINSTANCE instanceHandle;
extern int cjkFlag;     // 1 under code pages 874, 932, 936, 949 and 950
extern HFONT cjkFont;   // none unless cjkFlag
extern HCURSOR waitCursor;
extern HCURSOR arrowCursor;

extern HMODULE shellLibrary;  // Shell32.dll once LoadShell32 has loaded it
extern int newShell;          // 1 on Windows 4 and later: Browse exists

extern char* customTitle;     // CUSTOM_TITLE_SIZE bytes
extern char* infoText;        // INFO_TEXT_SIZE bytes
extern char* messageBuffer;   // MESSAGE_BUFFER_SIZE bytes
extern char* startupMessage;  // STARTUP_MESSAGE_SIZE bytes, or none
extern char packagePath[PATH_BUFFER_SIZE];
// The bytes behind the command block's five strings of a package with
// SFX_RUN_AFTER: the run-after record as stored.
extern unsigned char runAfterRecord[RUN_RECORD_MAX];
extern uint32_t runAfterRecordSize;

// Settings of the run, set by start-up and the command line, read by the dialog.
extern char unzipFolder[PATH_BUFFER_SIZE];
extern int overwriteSetting;
extern int unattendedSetting;
// Quiet mode: unattended, no window shown, every message box answered
// (ShowMessageBox). Set from the command line before anything is shown.
extern int quietSetting;
