// WinVerifyTrust hashes the whole file once. It is asked for no UI and no
// revocation or network look-up: the question here is only whether the bytes
// are those that were signed. wintrust.dll is loaded at run time, and only
// for a signed package, so that an unsigned one costs nothing and a system
// without it still runs the package on its self-check alone.
#include "startup/own_signature.h"

#include <windows.h>
#include <wintrust.h>

#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/state.h"
#include "startup/system_library.h"

typedef LONG(WINAPI* WinVerifyTrustProc)(HWND, GUID*, LPVOID);

// WINTRUST_ACTION_GENERIC_VERIFY_V2: Authenticode's policy.
static GUID verifyAction = {0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

static bool HasCertificateTable() {
    const BYTE* image = reinterpret_cast<const BYTE*>(instanceHandle);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    return nt->OptionalHeader.NumberOfRvaAndSizes > IMAGE_DIRECTORY_ENTRY_SECURITY &&
           nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_SECURITY].Size != 0;
}

// The answers that say the file or its signature is not what was signed.
// Every other fault (an untrusted or unknown root, an expired certificate,
// a policy of the system) is the system's to act on, not the package's.
static bool ChangedAfterSigning(LONG result) {
    switch (static_cast<HRESULT>(result)) {
    case TRUST_E_BAD_DIGEST:
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_CERT_SIGNATURE:
    case CRYPT_E_HASH_VALUE:
    case NTE_BAD_SIGNATURE:
        return true;
    default:
        return false;
    }
}

void VerifyOwnSignature() {
    if (!HasCertificateTable()) {
        return;
    }
    HMODULE wintrust = LoadSystemLibrary("wintrust.dll");
    if (wintrust == nullptr) {
        return;
    }
    WinVerifyTrustProc verify =
        reinterpret_cast<WinVerifyTrustProc>(reinterpret_cast<void*>(GetProcAddress(wintrust, "WinVerifyTrust")));
    WCHAR widePath[PATH_BUFFER_SIZE];
    if (verify == nullptr || MultiByteToWideChar(CP_ACP, 0, packagePath, -1, widePath, PATH_BUFFER_SIZE) == 0) {
        FreeLibrary(wintrust);
        return;
    }
    // Checked by its path: start-up holds the package open without write or
    // delete sharing, so the path names the very bytes the run reads.
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof file;
    file.pcwszFilePath = widePath;
    WINTRUST_DATA data = {};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_IGNORE;
    data.dwProvFlags = WTD_REVOCATION_CHECK_NONE | WTD_CACHE_ONLY_URL_RETRIEVAL;
    LONG result = verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &verifyAction, &data);
    FreeLibrary(wintrust);
    if (ChangedAfterSigning(result)) {
        RaiseFatalError(GetString(STRING_DAMAGED));
    }
}
