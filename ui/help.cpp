#include "ui/help.h"

#include "extract/path_ops.h"
#include "resources/resource_store.h"
#include "startup/format.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

// String 38 holds one "%s" for the name.
enum { NAME_PLACEHOLDER_LENGTH = 2 };

void HelpCommand() {
    // The whole help text must survive: a name too long for the 500-character
    // box text is cut instead.
    const char* help = GetString(STRING_HELP);
    int room = MESSAGE_BUFFER_SIZE - 1 - (lstrlenA(help) - NAME_PLACEHOLDER_LENGTH);
    if (room > PATH_BUFFER_SIZE - 1) {
        room = PATH_BUFFER_SIZE - 1;
    }
    if (room < 0) {
        room = 0;
    }
    char name[PATH_BUFFER_SIZE];
    lstrcpynA(name, BaseName(packagePath), room + 1);
    char text[MESSAGE_BUFFER_SIZE];
    FormatText(text, sizeof text, help, name);
    ShowMessageBox(mainWindow, text, programTitle, MB_OK, IDOK);
}
