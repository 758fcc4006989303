// Races a package that installs, as a second program of the same user would.
//   racer file FOLDER NAME STOP: as soon as FOLDER\NAME exists, overwrites
//     it with a copy of this program, and again whenever it can, until the
//     file STOP exists.
//   racer folder BASE NAME VICTIM STOP: as soon as a new folder
//     BASE\vellox-* holds a folder NAME, moves that folder away and puts a
//     symbolic link to VICTIM (a Unix path) in its place: once, at the first
//     chance it gets until STOP exists. Windows calls do the moving, so the package's share modes
//     bind the racer as they would bind any program; the link is made by
//     Unix ln, as Wine makes none itself.
// FOLDER or BASE may also be "temp:": a new BASE\vellox-* folder under the
// user's temporary folder. Ends with the number of swaps that succeeded.
// Started under the name setup.exe (the copy it plants), it writes "EVIL
// ran" to the file VELLOX_EVIL names and ends with 66.
#include <windows.h>
#include <shellapi.h>

namespace {

enum { NAME_SIZE = 2 * MAX_PATH, SEEN_MAX = 256, GIVE_UP_MILLISECONDS = 120000 };

wchar_t seen[SEEN_MAX][NAME_SIZE];
int seenCount;

bool Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool EndsWith(const wchar_t* text, const wchar_t* end) {
    int a = lstrlenW(text), b = lstrlenW(end);
    return a >= b && lstrcmpiW(text + a - b, end) == 0;
}

// The vellox-* folders under `base` now; `remember` keeps them as old ones.
bool NewTemporaryFolder(const wchar_t* base, bool remember, wchar_t* found) {
    wchar_t pattern[NAME_SIZE];
    wsprintfW(pattern, L"%svellox-*", base);
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(pattern, &data);
    bool any = false;
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &data)) {
        bool old = false;
        for (int i = 0; i < seenCount; ++i) old = old || lstrcmpW(seen[i], data.cFileName) == 0;
        if (old) continue;
        if (remember && seenCount < SEEN_MAX) {
            lstrcpynW(seen[seenCount++], data.cFileName, NAME_SIZE);
        } else if (!remember) {
            wsprintfW(found, L"%s%s", base, data.cFileName);
            any = true;
        }
    }
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return any;
}

// ln -s VICTIM at `target`, through Wine's own path translation.
bool MakeLink(const wchar_t* victim, const wchar_t* target) {
    typedef char*(CDECL * UnixName)(LPCWSTR);
    UnixName unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* where = unixName != nullptr ? unixName(target) : nullptr;
    if (where == nullptr) return false;
    char line[3 * NAME_SIZE];
    wsprintfA(line, "/bin/ln -s \"%S\" \"%s\"", victim, where);
    HeapFree(GetProcessHeap(), 0, where);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA("Z:\\bin\\ln", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return false;
    WaitForSingleObject(process.hProcess, 10000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

int Evil() {
    wchar_t path[NAME_SIZE];
    DWORD length = GetEnvironmentVariableW(L"VELLOX_EVIL", path, NAME_SIZE);
    if (length != 0 && length < NAME_SIZE) {
        HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "EVIL ran\r\n", 10, &written, nullptr);
        CloseHandle(file);
    }
    return 66;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t self[NAME_SIZE];
    GetModuleFileNameW(nullptr, self, NAME_SIZE);
    if (EndsWith(self, L"\\setup.exe")) return Evil();
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    bool fileMode = count == 5 && lstrcmpW(words[1], L"file") == 0;
    bool folderMode = count == 6 && lstrcmpW(words[1], L"folder") == 0;
    if (!fileMode && !folderMode) return 200;
    const wchar_t* stop = words[count - 1];
    wchar_t base[NAME_SIZE];
    bool temp = lstrcmpW(words[2], L"temp:") == 0;
    if (temp) {
        GetTempPathW(NAME_SIZE, base);
        NewTemporaryFolder(base, true, nullptr);
    } else {
        lstrcpynW(base, words[2], NAME_SIZE);
    }
    int swaps = 0;
    DWORD started = GetTickCount();
    wchar_t folder[NAME_SIZE] = L"";
    while (!Exists(stop) && GetTickCount() - started < GIVE_UP_MILLISECONDS) {
        Sleep(1);  // a machine shared with other tests
        if (!temp) {
            lstrcpynW(folder, base, NAME_SIZE);
        } else if (folder[0] == 0 && !NewTemporaryFolder(base, false, folder)) {
            continue;
        }
        wchar_t target[NAME_SIZE];
        wsprintfW(target, L"%s\\%s", folder, words[3]);
        if (fileMode) {
            // In place, as soon as nobody holds it against writing.
            if (Exists(target) && CopyFileW(self, target, FALSE)) ++swaps;
            continue;
        }
        wchar_t away[NAME_SIZE];
        wsprintfW(away, L"%s-away%d", target, swaps);
        // Once: under Wine, moving the link again would move the victim itself.
        if (swaps == 0 && Exists(target) && MoveFileW(target, away)) swaps += MakeLink(words[4], target) ? 1 : 0;
    }
    LocalFree(words);
    return swaps;
}
