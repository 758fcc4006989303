// The floor: the least that an extraction with this outcome costs on the
// platform, with none of the extractor's own work. It walks the archive's
// local entries and makes the calls that the same files, folders and
// responsiveness need, in the same order, and nothing else:
//   per run      GetDriveTypeA of the folder's drive, once;
//   per record   one _lread of the 4-byte signature, one of the 26-byte local
//                header, one of the name; the extra field passed by _llseek;
//                then, per central entry, one _lread of its 42 bytes and one of
//                its name, the rest passed by _llseek; the end record's 18 bytes;
//   per folder   CreateDirectoryA once per run, for each folder of a target
//                path below the drive, the first time an entry needs it
//                (ERROR_ALREADY_EXISTS: it was there); the folders made or
//                found are remembered for the run, so a target whose folders
//                are all known makes no call for them;
//   per file     _lcreat, then DosDateTimeToFileTime, LocalFileTimeToFileTime,
//                SetFileTime and _lclose after its data;
//   per block    _lread of at most 32 KiB (never past the entry's data), raw
//                inflate (zlib inflateBack) or a copy, and for every 32 KiB of
//                output: CRC-32 (the stub's), _lwrite; the queue is served
//                (PeekMessageA until it is empty) after a write when 10 ms
//                have passed since it was last served (GetTickCount);
//   per 64 KiB   the progress step: the meter's position set (it repaints at
//                once when the position changed), and when an entry has
//                started since its last paint the meter invalidated and the
//                window updated; the meter font is made once.
// Around the walk it shows one window with the meter in it, as the stub
// shows its dialog.
// Names are taken as stored, with "/" turned into "\"; nothing is checked
// that the calls above do not need.
//   floor.exe ARCHIVE FOLDER   exit code 0: every entry written, CRCs equal
//   floor.exe -poll COUNT      prints the microseconds of one PeekMessageA on
//                              an empty queue, the mean of COUNT calls
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "extract/crc32.h"
#include "extract/state.h"
#include "format/little_endian.h"
#include "format/package_limits.h"
#include "format/zip_records.h"

namespace {

const UINT BLOCK_SIZE = 32768;
const DWORD POLL_INTERVAL = 10;  // milliseconds
const UINT PATH_SIZE = 261;
const DWORD METER_STEP = 65536;
const UINT METER_SET_POSITION = WM_USER + 2;
const int METER_FONT_POINTS = 6;
const int POINTS_PER_INCH = 72;

struct Entry {
    HFILE archive;
    DWORD compressedLeft;
    HFILE output;
    unsigned char input[BLOCK_SIZE];
    unsigned char block[BLOCK_SIZE];
    unsigned blockCount;
    bool failed;
};

// The folders this run made or found, by path: open addressing over a
// fixed table, each path copied once. A full table only costs calls: the
// folders past it are made (or found) again for each entry.
const UINT KNOWN_SLOTS = 1 << 15;  // a power of two, far above a corpus's folders
char* knownFolders[KNOWN_SLOTS];

UINT HashPath(const char* path) {
    UINT hash = 2166136261u;  // FNV-1a
    for (; *path != '\0'; ++path) hash = (hash ^ static_cast<unsigned char>(*path)) * 16777619u;
    return hash;
}

// Compared here, not by a system call: a look-up costs no call at all.
bool SamePath(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// The slot that holds `path`, or the empty slot where it belongs; null when
// the table is full.
char** FindFolder(const char* path) {
    UINT slot = HashPath(path);
    for (UINT probe = 0; probe < KNOWN_SLOTS; ++probe, ++slot) {
        char** entry = &knownFolders[slot & (KNOWN_SLOTS - 1)];
        if (*entry == nullptr || SamePath(*entry, path)) return entry;
    }
    return nullptr;
}

bool IsKnown(const char* path) {
    char** entry = FindFolder(path);
    return entry != nullptr && *entry != nullptr;
}

void Remember(const char* path) {
    char** entry = FindFolder(path);
    if (entry == nullptr || *entry != nullptr) return;
    int size = lstrlenA(path) + 1;
    *entry = static_cast<char*>(LocalAlloc(LMEM_FIXED, size));
    if (*entry != nullptr) lstrcpyA(*entry, path);
}

// Every folder on `path` up to its last separator, below the drive, each
// made (or found) once per run. A known parent means known ancestors: a
// folder is remembered only after every folder above it.
bool MakeFolders(char* path) {
    char* last = strrchr(path, '\\');
    if (last == nullptr) return true;
    *last = '\0';
    bool known = IsKnown(path);
    *last = '\\';
    if (known) return true;
    for (char* scan = path + 1; scan <= last; ++scan) {
        if (*scan != '\\') continue;
        *scan = '\0';
        bool bareDrive = path[1] == ':' && path[2] == '\0';
        bool made = true;
        if (!bareDrive && !IsKnown(path)) {
            made = CreateDirectoryA(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
            if (made) Remember(path);
        }
        *scan = '\\';
        if (!made) return false;
    }
    return true;
}

struct Progress {
    HWND window;
    HWND meter;
    DWORD totalBytes;  // the 100 % mark: here the archive's size
    DWORD bytesDone;
    DWORD bytesAtLastStep;
    bool entryStarted;  // since the meter's last paint: its text changed
};

Progress progress;

HFONT meterFont;

HFONT CreateMeterFont() {
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    LOGFONTA description = {};
    lstrcpynA(description.lfFaceName, "MS Sans Serif", LF_FACESIZE);
    description.lfHeight = display != nullptr ? GetDeviceCaps(display, LOGPIXELSY) * -METER_FONT_POINTS / POINTS_PER_INCH
                                                : 0;
    description.lfCharSet = SHIFTJIS_CHARSET;
    HFONT font = CreateFontIndirectA(&description);
    if (display != nullptr) DeleteDC(display);
    return font;
}

// The meter's paint: a bar in two colours with a line of text.
void PaintMeter(HWND meter) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(meter, &paint);
    progress.entryStarted = false;
    HGDIOBJ kept = meterFont != nullptr ? SelectObject(dc, meterFont) : nullptr;
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    RECT client;
    GetClientRect(meter, &client);
    int filledRight = client.right * static_cast<int>(GetWindowLongPtrA(meter, GWLP_USERDATA)) / 100;
    RECT filled = {0, 0, filledRight, client.bottom};
    RECT unfilled = {filledRight, 0, client.right, client.bottom};
    SIZE letter;
    GetTextExtentPoint32A(dc, "X", 1, &letter);
    static const char text[] = "Unzipping";
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    ExtTextOutA(dc, client.right / 2, 0, ETO_OPAQUE | ETO_CLIPPED, &filled, text, sizeof text - 1, nullptr);
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    ExtTextOutA(dc, client.right / 2, 0, ETO_OPAQUE | ETO_CLIPPED, &unfilled, text, sizeof text - 1, nullptr);
    if (kept != nullptr) SelectObject(dc, kept);
    EndPaint(meter, &paint);
}

LRESULT CALLBACK MeterProcedure(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == METER_SET_POSITION) {
        if (GetWindowLongPtrA(meter, GWLP_USERDATA) == static_cast<LONG_PTR>(wParam)) return 0;
        SetWindowLongPtrA(meter, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
        InvalidateRect(meter, nullptr, FALSE);
        UpdateWindow(meter);
        return 0;
    }
    if (message == WM_PAINT) {
        PaintMeter(meter);
        return 0;
    }
    return DefWindowProcA(meter, message, wParam, lParam);
}

// A visible top-level window of the system's static class with the meter in
// it.
void ShowProgress(DWORD totalBytes) {
    progress.totalBytes = totalBytes;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA meterClass = {};
    meterClass.lpfnWndProc = MeterProcedure;
    meterClass.hInstance = instance;
    meterClass.lpszClassName = "FloorMeter";
    RegisterClassA(&meterClass);
    meterFont = CreateMeterFont();
    progress.window = CreateWindowExA(0, "STATIC", "floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 320, 120, nullptr, nullptr, instance, nullptr);
    progress.meter = CreateWindowExA(0, "FloorMeter", "", WS_CHILD | WS_VISIBLE, 10, 10, 290, 16, progress.window,
                                     nullptr, instance, nullptr);
    progress.bytesDone = 0;
    progress.bytesAtLastStep = 0;
    UpdateWindow(progress.window);
}

// A full block's share of the progress.
void StepProgress() {
    progress.bytesDone += BLOCK_SIZE;
    if (progress.bytesDone < progress.bytesAtLastStep + METER_STEP) return;
    progress.bytesAtLastStep = progress.bytesDone;
    ULONGLONG done = static_cast<ULONGLONG>(progress.bytesDone) * 100;
    WPARAM percentage = progress.totalBytes != 0 ? static_cast<WPARAM>(done / progress.totalBytes) : 100;
    SendMessageA(progress.meter, METER_SET_POSITION, percentage, 0);
    if (!progress.entryStarted) return;
    InvalidateRect(progress.meter, nullptr, FALSE);
    UpdateWindow(progress.window);
}

void WriteBlock(Entry* entry) {
    UpdateCrc32(entry->block, static_cast<int32_t>(entry->blockCount));
    if (_lwrite(entry->output, reinterpret_cast<LPCCH>(entry->block), entry->blockCount) != entry->blockCount) {
        entry->failed = true;
    }
    entry->blockCount = 0;
    static DWORD lastPoll;
    DWORD now = GetTickCount();
    if (now - lastPoll < POLL_INTERVAL) return;
    lastPoll = now;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Output in full blocks; the caller writes the rest.
void Place(Entry* entry, const unsigned char* bytes, unsigned count) {
    while (count > 0) {
        unsigned piece = BLOCK_SIZE - entry->blockCount;
        if (piece > count) piece = count;
        memcpy(entry->block + entry->blockCount, bytes, piece);
        entry->blockCount += piece;
        bytes += piece;
        count -= piece;
        if (entry->blockCount == BLOCK_SIZE) {
            StepProgress();
            WriteBlock(entry);
        }
    }
}

unsigned Refill(Entry* entry) {
    UINT wanted = entry->compressedLeft < BLOCK_SIZE ? entry->compressedLeft : BLOCK_SIZE;
    if (wanted == 0) return 0;
    UINT got = _lread(entry->archive, entry->input, wanted);
    if (got == static_cast<UINT>(HFILE_ERROR) || got == 0) return 0;
    entry->compressedLeft -= got;
    return got;
}

unsigned PullInput(void* context, unsigned char** bytes) {
    Entry* entry = static_cast<Entry*>(context);
    *bytes = entry->input;
    return Refill(entry);
}

int PushOutput(void* context, unsigned char* bytes, unsigned count) {
    Place(static_cast<Entry*>(context), bytes, count);
    return 0;
}

bool Inflate(Entry* entry, z_stream* stream) {
    stream->next_in = nullptr;
    stream->avail_in = 0;
    return inflateBack(stream, PullInput, entry, PushOutput, entry) == Z_STREAM_END;
}

bool ExtractFile(HFILE archive, const LocalHeader& header, const char* path, z_stream* stream) {
    static Entry entry;
    entry.archive = archive;
    entry.compressedLeft = header.compressedLeft;
    entry.blockCount = 0;
    entry.failed = false;
    Crc32Register = 0xFFFFFFFFu;
    entry.output = _lcreat(path, 0);
    progress.entryStarted = true;
    if (entry.output == HFILE_ERROR) return false;
    bool decoded = true;
    if (header.method == ZIP_METHOD_DEFLATED) {
        decoded = Inflate(&entry, stream);
    } else {
        while (unsigned got = Refill(&entry)) Place(&entry, entry.input, got);
    }
    if (entry.blockCount > 0) WriteBlock(&entry);
    FILETIME local;
    FILETIME universal;
    DosDateTimeToFileTime(header.date, header.time, &local);
    LocalFileTimeToFileTime(&local, &universal);
    SetFileTime(LongToHandle(entry.output), &universal, &universal, &universal);
    _lclose(entry.output);
    if (entry.compressedLeft > 0) _llseek(archive, static_cast<LONG>(entry.compressedLeft), FILE_CURRENT);
    return decoded && !entry.failed && ~Crc32Register == header.crc32;
}

// The walk goes on to the end record: each central entry read whole and its
// name read, what follows the name passed by a seek; then the end record.
void PassCentralDirectory(HFILE archive, unsigned char* signature) {
    unsigned char record[AfterSignature(ZIP_CENTRAL_RECORD_SIZE)];
    char name[ZIP_NAME_MAX];
    while (GetLe32(signature) == ZIP_CENTRAL_SIGNATURE) {
        if (_lread(archive, record, sizeof record) != sizeof record) return;
        unsigned nameLength = GetLe16(record + AfterSignature(ZIP_CENTRAL_NAME_LENGTH));
        if (nameLength > sizeof name || _lread(archive, name, nameLength) != nameLength) return;
        LONG rest = GetLe16(record + AfterSignature(ZIP_CENTRAL_EXTRA_LENGTH)) +
                    GetLe16(record + AfterSignature(ZIP_CENTRAL_COMMENT_LENGTH));
        if (rest > 0) _llseek(archive, rest, FILE_CURRENT);
        if (_lread(archive, signature, ZIP_SIGNATURE_SIZE) != ZIP_SIGNATURE_SIZE) return;
    }
    if (GetLe32(signature) == ZIP_END_SIGNATURE) {
        unsigned char end[AfterSignature(ZIP_END_RECORD_SIZE)];
        _lread(archive, end, sizeof end);
    }
}

int TimePolls(int count) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER started;
    LARGE_INTEGER ended;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    MSG message;
    for (int i = 0; i < count; ++i) PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    QueryPerformanceCounter(&ended);
    double seconds = static_cast<double>(ended.QuadPart - started.QuadPart) / static_cast<double>(frequency.QuadPart);
    printf("microseconds per poll %.2f\n", seconds * 1e6 / count);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && lstrcmpA(argv[1], "-poll") == 0 && atoi(argv[2]) > 0) return TimePolls(atoi(argv[2]));
    if (argc != 3) {
        fprintf(stderr, "usage: floor.exe ARCHIVE FOLDER | floor.exe -poll COUNT\n");
        return 2;
    }
    BuildCrc32Table();
    static unsigned char window[32768];
    z_stream stream = {};
    if (inflateBackInit(&stream, 15, window) != Z_OK) return 1;
    HFILE archive = _lopen(argv[1], OF_READ);
    if (archive == HFILE_ERROR) {
        fprintf(stderr, "floor: cannot open %s\n", argv[1]);
        return 1;
    }
    ShowProgress(GetFileSize(LongToHandle(archive), nullptr));
    char root[4] = {argv[2][0], ':', '\\', '\0'};
    if (argv[2][1] != ':' || GetDriveTypeA(root) < DRIVE_REMOVABLE) {
        fprintf(stderr, "floor: %s is on no usable drive\n", argv[2]);
        return 1;
    }
    int failures = 0;
    int files = 0;
    unsigned char signature[ZIP_SIGNATURE_SIZE];
    for (;;) {
        LocalHeader header;  // the stub's record of the rest of the local header
        if (_lread(archive, signature, sizeof signature) != sizeof signature || GetLe32(signature) != ZIP_LOCAL_SIGNATURE) break;
        if (_lread(archive, &header, sizeof header) != sizeof header) break;
        unsigned nameLength = header.nameLength;
        char name[ZIP_NAME_MAX + 1];
        char path[PATH_SIZE];
        int folderLength = lstrlenA(argv[2]);
        if (nameLength == 0 || nameLength > ZIP_NAME_MAX || folderLength + 1 + nameLength >= PATH_SIZE ||
            _lread(archive, name, nameLength) != nameLength) {
            ++failures;
            break;
        }
        name[nameLength] = '\0';
        _llseek(archive, static_cast<LONG>(header.extraLength), FILE_CURRENT);
        wsprintfA(path, "%s\\%s", argv[2], name);
        for (char* c = path; *c != '\0'; ++c) {
            if (*c == '/') *c = '\\';
        }
        if (!MakeFolders(path)) {
            ++failures;
            break;
        }
        if (path[lstrlenA(path) - 1] == '\\') {
            _llseek(archive, static_cast<LONG>(header.compressedLeft), FILE_CURRENT);
        } else {
            ++files;
            if (!ExtractFile(archive, header, path, &stream)) ++failures;
        }
        if (header.flags & ZIP_FLAG_DESCRIPTOR) _llseek(archive, ZIP_DESCRIPTOR_RECORD_SIZE, FILE_CURRENT);
    }
    PassCentralDirectory(archive, signature);
    _lclose(archive);
    inflateBackEnd(&stream);
    DestroyWindow(progress.window);
    printf("files %d failures %d\n", files, failures);
    return failures == 0 ? 0 : 1;
}
