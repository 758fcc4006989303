// The main dialog: the program's one window.
#pragma once

#include <windows.h>

// Dialog item ids of the main dialog template.
enum MainDialogItem {
    ITEM_UNZIP = IDOK,
    ITEM_CLOSE = IDCANCEL,
    ITEM_PROMPT = 101,
    ITEM_OVERWRITE = 102,
    ITEM_UNUSED_LABEL = 103,
    ITEM_HELP = 104,
    ITEM_FOLDER_LABEL = 105,
    ITEM_FOLDER = 106,
    ITEM_STATUS = 109,
    ITEM_UNUSED_CHECK = 111,
    ITEM_ABOUT = 112,
    ITEM_RUN_ARCHIVER = 113,
    ITEM_BROWSE = 115,
    ITEM_METER = 201,
};

enum { METER_TIMER_ID = 69, METER_SHOW_OFFSET = 0x80000 };

INT_PTR CALLBACK MainDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
