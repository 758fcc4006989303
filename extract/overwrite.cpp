#include <windows.h>

#include "extract/paths.h"
#include "extract/progress.h"
#include "extract/state.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"
#include "ui/state.h"

bool ConfirmOverwrite() {
    int isFolder = 0;
    bool exists = PathExists(extractState.entryPath, &isFolder);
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
    int answer = MessageBoxA(mainWindow, question, programTitle, MB_YESNOCANCEL);
    if (answer == IDCANCEL) {
        ExtractAbort(ABORT_CANCELLED);
    }
    return answer == IDYES;
}
