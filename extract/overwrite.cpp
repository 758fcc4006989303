#include "extract/overwrite.h"

#include <windows.h>

#include "extract/path_ops.h"
#include "extract/progress.h"
#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

bool ConfirmOverwrite() {
    int isFolder = 0;
    bool exists = extractState.wideName ? PathExists(extractState.wideTarget, &isFolder)
                                        : PathExists(extractState.entryPath, &isFolder);
    extractState.targetIsFile = exists && !isFolder;
    if (overwriteSetting != 0 || !exists) {
        return true;
    }
    if (meterShown) {
        // The meter is up to date while the question is open.
        SetMeterToProgress();
        RepaintMeter();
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
    return answer == IDYES;
}
