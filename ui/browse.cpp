#include "ui/browse.h"

#include <shlobj.h>

#include "resources/resource_store.h"
#include "startup/state.h"
#include "startup/system_library.h"
#include "ui/main_dialog.h"

// File-system folders only; a virtual item answers with its nearest folder.
enum { BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS };

typedef LPITEMIDLIST(WINAPI* BrowseForFolderProc)(LPBROWSEINFOA);
typedef HRESULT(WINAPI* GetMallocProc)(LPMALLOC*);
typedef BOOL(WINAPI* GetPathFromIdListProc)(LPCITEMIDLIST, LPSTR);

static void* ShellFunction(const char* name) {
    HMODULE shell = LoadShell32();
    return shell != nullptr ? reinterpret_cast<void*>(GetProcAddress(shell, name)) : nullptr;
}

// A shell without the browser loses the button, keyboard focus moving on
// first; a command posted before that still lands here and finds no button.
static void RemoveBrowse(HWND dialog) {
    HWND button = GetDlgItem(dialog, ITEM_BROWSE);
    if (button != nullptr && GetFocus() == button) {
        SendMessageA(dialog, WM_NEXTDLGCTL, 0, FALSE);
    }
    DestroyWindow(button);
}

void BrowseCommand(HWND dialog) {
    BrowseForFolderProc browseForFolder = reinterpret_cast<BrowseForFolderProc>(ShellFunction("SHBrowseForFolder"));
    GetMallocProc getMalloc = reinterpret_cast<GetMallocProc>(ShellFunction("SHGetMalloc"));
    GetPathFromIdListProc getPathFromIdList =
        reinterpret_cast<GetPathFromIdListProc>(ShellFunction("SHGetPathFromIDList"));
    if (browseForFolder == nullptr || getMalloc == nullptr || getPathFromIdList == nullptr) {
        RemoveBrowse(dialog);
        return;
    }
    IMalloc* allocator = nullptr;
    if (FAILED(getMalloc(&allocator)) || allocator == nullptr) {
        return;
    }
    char displayName[MAX_PATH];
    BROWSEINFOA browse;
    ZeroMemory(&browse, sizeof browse);
    browse.hwndOwner = dialog;
    browse.pszDisplayName = displayName;
    browse.lpszTitle = GetString(STRING_BROWSE_TITLE);
    browse.ulFlags = BROWSE_FLAGS;
    LPITEMIDLIST chosen = browseForFolder(&browse);
    if (chosen != nullptr) {
        // The path is converted aside, so that a chosen item without one
        // leaves the folder as it was.
        char path[MAX_PATH];
        if (getPathFromIdList(chosen, path)) {
            lstrcpynA(unzipFolder, path, PATH_BUFFER_SIZE);
            SetDlgItemTextA(dialog, ITEM_FOLDER, unzipFolder);
        }
        allocator->Free(chosen);
    }
    allocator->Release();
}
