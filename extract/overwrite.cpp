#include "extract/overwrite.h"

#include <windows.h>

#include "extract/known_folders.h"
#include "extract/output.h"
#include "extract/path_ops.h"
#include "extract/progress.h"
#include "extract/state.h"
#include "extract/target_path.h"
#include "extract/unsafe_name.h"
#include "extract/written_files.h"
#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

bool ConfirmOverwrite() {
    if (CreateMissingTarget()) {
        return true;
    }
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
    // A person may move folders while the question is open, and a folder
    // the run watches would only be marked for deletion: the run lets go
    // of them, and looks at the folders again after a Yes.
    ForgetKnownFolders();
    char storedName[PATH_BUFFER_SIZE];
    lstrcpyA(storedName, extractState.outputName);
    lstrcpyA(extractState.outputName, extractState.entryPath);
    char question[OVERWRITE_QUESTION_SIZE];
    FormatText(question, sizeof question, GetString(STRING_OVERWRITE_QUESTION), extractState.entryPath);
    // Quiet, the setting is 0 here: the existing file is kept, and the
    // question on standard error names it.
    int answer = ShowMessageBox(mainWindow, question, programTitle, MB_YESNOCANCEL, IDNO);
    if (answer == IDCANCEL) {
        RaiseEndedByUser(ABORT_CANCELLED);
    }
    if (answer == IDYES) {
        // The folders it was asked in are looked at again before anything
        // is written in them; their messages name the stored name, as the
        // first look's do.
        lstrcpyA(extractState.outputName, storedName);
        CreateTargetFolders();
        lstrcpyA(extractState.outputName, extractState.entryPath);
    } else {
        FormatText(question, sizeof question, "Kept %s: it exists, and the answer was No", extractState.entryPath);
        WriteLogLine(question);
    }
    return answer == IDYES;
}
