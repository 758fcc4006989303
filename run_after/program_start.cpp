#include "run_after/program_start.h"

enum { JOB_POLL_MILLISECONDS = 100 };

// Dispatches what is queued; the dialog's input is disabled meanwhile.
static void ServeQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// True when no process of the job runs any more; a job the system cannot
// describe counts as ended.
static bool JobHasEnded(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
    if (job == nullptr ||
        !QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr)) {
        return true;
    }
    return accounting.ActiveProcesses == 0;
}

bool RunAndWait(const WCHAR* application, WCHAR* commandLine, const WCHAR* folder, DWORD* result) {
    // Only what the program opens itself reaches it: no handle of ours
    // (the package, standard error) is inherited.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(application, commandLine, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder,
                        &startup, &process)) {
        *result = GetLastError();
        return false;
    }
    // The install is over when its children are too. Where the job cannot
    // hold the program (the package runs in a job that forbids it), the wait
    // is for the program alone.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    bool programEnded = false;
    for (;;) {
        DWORD handles = programEnded ? 0 : 1;
        DWORD timeout = programEnded ? static_cast<DWORD>(JOB_POLL_MILLISECONDS) : INFINITE;
        DWORD woke = MsgWaitForMultipleObjects(handles, &process.hProcess, FALSE, timeout, QS_ALLINPUT);
        if (!programEnded && woke == WAIT_OBJECT_0) {
            programEnded = true;
        }
        ServeQueue();
        if (programEnded && JobHasEnded(job)) {
            break;
        }
    }
    if (!GetExitCodeProcess(process.hProcess, result)) {
        *result = 1;
    }
    CloseHandle(process.hProcess);
    if (job != nullptr) {
        CloseHandle(job);
    }
    return true;
}
