/*
 * Keeps the abort points in a chain through their outer links and delivers an abort to the
 * innermost one by a long jump. The raise functions set the exit code, show a box where one is
 * due, and then abort.
 */
#include "startup/abort.h"

#include <windows.h>

#include "startup/state.h"
#include "ui/message_box.h"
#include "ui/state.h"

AbortPoint* abortPoint;
int abortCode;
int exitCode;

static const char headerCorruptText[] =
    "Vellox Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error";

void EnterAbortPoint(AbortPoint* point) {
    // Pushes the point and keeps the previous innermost one, so that LeaveAbortPoint can restore
    // it; points are left in the reverse of the order they were entered.
    point->outer = abortPoint;
    abortPoint = point;
}

void LeaveAbortPoint(AbortPoint* point) {
    abortPoint = point->outer;
}

void ExtractAbort(int code) {
    AbortPoint* target = abortPoint;
    if (target == nullptr) {
        // Never reached in the program, where start-up's point covers its
        // whole life; a test that raises without a point of its own fails.
        ExitProcess(ABORT_FAILED);
    }
    abortCode = code;
    ABORT_LONGJMP(target->jump);
}

void RaiseFatalError(const char* text) {
    exitCode = EXIT_FAILED;
    ShowMessageBox(mainWindow, text, programTitle, MB_ICONERROR, IDOK);
    ExtractAbort(ABORT_FAILED);
}

void RaiseHeaderCorrupt() {
    RaiseFatalError(headerCorruptText);
}

void RaiseUserAbort() {
    exitCode = EXIT_FAILED;
    ExtractAbort(ABORT_FAILED);
}

void RaiseEndedByUser(int code) {
    exitCode = EXIT_ENDED_BY_USER;
    ExtractAbort(code);
}

bool AskOkCancel(const char* text) {
    return ShowMessageBox(mainWindow, text, programTitle, MB_OKCANCEL, IDCANCEL) == IDOK;
}
