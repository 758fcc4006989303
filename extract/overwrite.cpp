#include "extract/overwrite.h"

#include <windows.h>

#include "extract/path_ops.h"
#include "extract/progress.h"
#include "extract/state.h"
#include "extract/unsafe_name.h"
#include "extract/written_files.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

bool ConfirmOverwrite() {
    // One look at the target serves the link check, the question and the
    // choice between a new file and a temporary one beside the old.
    DWORD attributes = 0;
    bool exists = extractState.wideName ? PathAttributes(extractState.wideTarget, &attributes)
                                        : PathAttributes(extractState.entryPath, &attributes);
    if (exists) {
        RefuseLink(attributes);
    }
    extractState.targetIsFile = exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    // The package exists to run its own copy of the program: a second run
    // installs again, whatever the overwrite setting says of other files.
    if (overwriteSetting != 0 || !exists || IsProgramEntry()) {
        return true;
    }
    if (meterShown) {
        // The meter is up to date while the question is open: setting its
        // position repaints it if that changes what it shows.
        SetMeterToProgress();
    }
    lstrcpyA(extractState.outputName, extractState.entryPath);
    char question[OVERWRITE_QUESTION_SIZE];
    FormatText(question, sizeof question, GetString(STRING_OVERWRITE_QUESTION), extractState.entryPath);
    // Quiet, the setting is 0 here: the existing file is kept, and the
    // question on standard error names it.
    int answer = ShowMessageBox(mainWindow, question, programTitle, MB_YESNOCANCEL, IDNO);
    if (answer == IDCANCEL) {
        RaiseEndedByUser(ABORT_CANCELLED);
    }
    if (answer != IDYES) {
        FormatText(question, sizeof question, "Kept %s: it exists, and the answer was No", extractState.entryPath);
        WriteLogLine(question);
    }
    return answer == IDYES;
}
