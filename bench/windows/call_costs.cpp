// The untraced time of one call of each costly kind that an extraction makes
// per entry under Wine: what a relay trace cannot show without its own
// overhead. bench/calls multiplies these by the calls per file it counts.
//   call_costs.exe FOLDER SCRATCH COUNT
// FOLDER: an existing folder as deep as the extraction's targets; SCRATCH: an
// empty folder where COUNT small files and COUNT folders are made. Prints
// "kind microseconds" lines, each the mean of COUNT calls.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

double Seconds() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Look(const char* path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path, &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

// A new file of 100 bytes as the extractor makes one: created where nothing
// is, written, stamped, closed.
void MakeFile(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    HFILE handle = static_cast<HFILE>(HandleToLong(file));
    static char data[100];
    _lwrite(handle, data, sizeof data);
    FILETIME local;
    FILETIME universal;
    DosDateTimeToFileTime(0x5CC1, 0x6000, &local);
    LocalFileTimeToFileTime(&local, &universal);
    SetFileTime(file, &universal, &universal, &universal);
    _lclose(handle);
}

// Prints the mean time of `count` calls of `call` as "kind microseconds".
template <typename Call>
void Time(const char* kind, int count, Call call) {
    double started = Seconds();
    for (int i = 0; i < count; ++i) call(i);
    printf("%s %.3f\n", kind, (Seconds() - started) * 1e6 / count);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || atoi(argv[3]) <= 0) {
        fprintf(stderr, "usage: call_costs.exe FOLDER SCRATCH COUNT\n");
        return 2;
    }
    const char* folder = argv[1];
    const char* scratch = argv[2];
    int count = atoi(argv[3]);
    // Room for "\missing.txt" or "\" and a number behind either folder.
    const int kNameRoom = 16;
    if (lstrlenA(folder) > MAX_PATH - kNameRoom || lstrlenA(scratch) > MAX_PATH - kNameRoom) {
        fprintf(stderr, "call_costs: a folder path is too long\n");
        return 2;
    }
    char root[4] = {folder[0], ':', '\\', '\0'};
    char drive[3] = {folder[0], ':', '\0'};
    char path[MAX_PATH];
    wsprintfA(path, "%s\\missing.txt", folder);

    Time("GetDriveTypeA", count, [&](int) { GetDriveTypeA(root); });
    Time("FindFirstFileA+FindClose,found", count, [&](int) { Look(folder); });
    Time("FindFirstFileA,missing", count, [&](int) { Look(path); });
    Time("FindFirstFileA,bare-drive", count, [&](int) { Look(drive); });
    Time("GetFileAttributesA", count, [&](int) { GetFileAttributesA(folder); });
    Time("GetFileAttributesA,missing", count, [&](int) { GetFileAttributesA(path); });
    Time("GetTickCount", count * 100, [&](int) {
        volatile DWORD now = GetTickCount();
        (void)now;
    });
    Time("file:CreateFileA+_lwrite+SetFileTime+_lclose", count, [&](int i) {
        char made[MAX_PATH];
        wsprintfA(made, "%s\\%d.txt", scratch, i);
        MakeFile(made);
    });
    Time("CreateDirectoryA,new", count, [&](int i) {
        char made[MAX_PATH];
        wsprintfA(made, "%s\\d%d", scratch, i);
        CreateDirectoryA(made, nullptr);
    });
    Time("CreateDirectoryA,existing", count, [&](int) { CreateDirectoryA(folder, nullptr); });
    MSG message;
    Time("PeekMessageA,empty-queue", count, [&](int) { PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); });
    Time("CharNextA", count * 100, [&](int i) {
        volatile const char* next = CharNextA(folder + (i & 7));
        (void)next;
    });
    return 0;
}
