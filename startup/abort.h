// Abort points and the one fatal path of the program.
//
// An abort point is a place in a routine to which an ExtractAbort returns,
// carrying its code. Start-up owns the outermost one for the whole life of the
// process; each extraction run sets an inner one. An abort always goes to the
// innermost active point and abandons every frame in between without running
// it further, so those frames hold no objects with destructors and no frame of
// the operating system (a dialog or window procedure) ever lies between a
// raise and its abort point: such a procedure sets a point of its own,
// records the code, ends its dialog and returns.
#pragma once

#if defined(_WIN32)
// GCC's builtin pair: no SEH unwinding, no runtime support, a five-word buffer.
typedef void* AbortJump[5];
#define ABORT_SETJMP(jump) __builtin_setjmp(jump)
#define ABORT_LONGJMP(jump) __builtin_longjmp(jump, 1)
#else
// The native build uses the library's pair, which the sanitizers understand.
#include <setjmp.h>
typedef jmp_buf AbortJump;
#define ABORT_SETJMP(jump) setjmp(jump)
#define ABORT_LONGJMP(jump) longjmp(jump, 1)
#endif

// The codes an abort carries.
enum AbortCode {
    ABORT_NONE = 0,
    ABORT_CANCELLED = 1,  // Cancel at the overwrite prompt
    ABORT_FAILED = 2,     // a fatal error, or the user aborted
};

// The process's exit code: how the program ended, for a caller that cannot
// see its boxes. A run sets it by how it ends, so after an interactive
// session it is the code of the last run.
enum ExitCode {
    EXIT_COMPLETE = 0,       // a complete run, or closed with neither a run nor an error
    EXIT_FAILED = 1,         // a fatal error at start-up or in a run, a disk that did not come
    EXIT_ENDED_BY_USER = 2,  // No or Cancel to the start-up message or an overwrite question, Yes to abort
};
extern int exitCode;

struct AbortPoint {
    AbortJump jump;
    AbortPoint* outer;  // the point that was innermost before this one
};

extern AbortPoint* abortPoint;  // the innermost active point, or none
extern int abortCode;           // the code of the abort being delivered

void EnterAbortPoint(AbortPoint* point);
void LeaveAbortPoint(AbortPoint* point);

// Makes `point` the innermost abort point and sets `code` to ABORT_NONE now,
// and to the abort's code when an ExtractAbort arrives later; the caller then
// continues right after this statement and must still LeaveAbortPoint before
// it returns. A local variable that the routine changes after this and reads
// after an abort must be volatile. A statement, because setjmp may stand only
// as the whole condition of an if or switch (or a comparison with a constant
// there), never in an initialiser or as an operand.
#define SetAbortPoint(point, code)         \
    do {                                   \
        EnterAbortPoint(&(point));         \
        if (ABORT_SETJMP((point).jump)) {  \
            (code) = abortCode;            \
        } else {                           \
            (code) = ABORT_NONE;           \
        }                                  \
    } while (0)

// Delivers `code` to the innermost abort point. Never returns.
[[noreturn]] void ExtractAbort(int code);

// An error box with `text` (caption the program title, MB_ICONERROR, owner
// mainWindow once the dialog exists), then ExtractAbort(ABORT_FAILED); the
// exit code is EXIT_FAILED.
[[noreturn]] void RaiseFatalError(const char* text);

// RaiseFatalError with the fixed header-corrupt text.
[[noreturn]] void RaiseHeaderCorrupt();

// ExtractAbort(ABORT_FAILED) with no message: the disk a prompt asked for
// did not come. The exit code is EXIT_FAILED.
[[noreturn]] void RaiseUserAbort();

// ExtractAbort(`code`) after a person's answer ended the run; the exit code
// is EXIT_ENDED_BY_USER.
[[noreturn]] void RaiseEndedByUser(int code);

// OK/Cancel box, no icon, owner mainWindow. True when the user chose OK;
// false in quiet mode, where no one can bring a disk.
bool AskOkCancel(const char* text);
