#include "ui/browse.h"

#include "resources/resource_store.h"
#include "startup/state.h"
#include "ui/main_dialog.h"

// File-system folders only; a virtual item answers with its nearest folder.
enum { BROWSE_FLAGS = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS };

void BrowseCommand(HWND dialog) {
    // Browse is destroyed without the browser; a posted command still lands here.
    if (browseForFolder == nullptr || getMalloc == nullptr || getPathFromIdList == nullptr) {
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
