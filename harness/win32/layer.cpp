// The native Win32 layer: each call does what the engine relies on it for,
// over POSIX files and the test's script (see layer.h).
#include "layer.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <map>
#include <set>

namespace layer {
namespace {

// The whole simulated system. Each test shares one instance, and Reset replaces it.
struct State {
    std::map<char, std::string> drives;  // upper-case letter -> Unix folder
    // FullPath reads the drive from the first character and the folder from the third onward, so
    // this always begins with a letter, a colon and a separator.
    std::string currentFolder = "C:\\";
    // Scripted message-box answers, used first in, first out.
    std::deque<int> answers;
    std::vector<Box> boxes;
    std::deque<MSG> queue;
    std::vector<Change> changes;
    std::vector<ItemCall> itemCalls;
    // Descriptors handed out by Track. _lclose aborts for any descriptor not in this set.
    std::set<int> openFiles;
    int openSearches = 0;
    int64_t polls = 0;
    // Counts down to a failing allocation. After FailAllocation(2), the first allocation takes it
    // to 1 and succeeds, the second takes it to 0 and gets null, and later allocations succeed.
    int allocationsToFailure = 0;
    int64_t diskRoom = -1;  // bytes the disk still takes; -1: no limit
    HCURSOR cursor = nullptr;
};

// A function-local static, built on first use.
State& S() {
    static State state;
    return state;
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The device a component names: its text up to the first dot, less trailing
// blanks, compared without regard to case. Empty when none.
std::string DeviceName(const std::string& component) {
    // Example: "con .txt" has the stem "con ", which becomes "CON" and is a device. "COM0" is not
    // a device, because only the digits 1 to 9 count.
    std::string stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (char& c : stem) c = Upper(c);
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : devices) {
        if (stem == device) return stem;
    }
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' &&
        (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
        return stem;
    }
    return "";
}

bool HasRefusedCharacter(const std::string& component) {
    // Bytes below 0x20 and the characters <>:"|?* make UnixPath map the whole path to no file.
    for (char c : component) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string("<>:\"|?*").find(c) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Empty parts are kept: "\a\\b\" splits into "", "a", "", "b", "". Callers skip or drop them.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (IsSeparator(c)) {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool IsDevicePath(const std::string& full) {
    // The form FullPath gives a path that names a device.
    return full.compare(0, 4, "\\\\.\\") == 0;
}

void Record(ChangeKind kind, const char* path, bool done) {
    // The path is stored in its full form, so the same file named in two ways records the same
    // text.
    S().changes.push_back({kind, FullPath(path), done});
}

void* Allocate(UINT flags, SIZE_T size, UINT zeroFlag) {
    State& state = S();
    if (state.allocationsToFailure > 0 && --state.allocationsToFailure == 0) {
        return nullptr;
    }
    // A zero-size request still gets a one-byte block, so it is not null.
    void* block = malloc(size == 0 ? 1 : size);
    if (block == nullptr) return nullptr;
    // Without the zero flag the bytes are not promised: make reliance on them show.
    memset(block, (flags & zeroFlag) ? 0 : 0xCD, size == 0 ? 1 : size);
    return block;
}

int DefaultAnswer(UINT type) {
    // An unscripted box takes the answer that declines or stops: No, Abort or Cancel, and OK when
    // OK is the only choice.
    switch (type & MB_TYPEMASK) {
        case MB_OK: return IDOK;
        case MB_YESNO: return IDNO;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDCANCEL;
    }
}

// Days from 1 January 1601 to the given date of the Gregorian calendar.
int64_t DaysSince1601(int year, int month, int day) {
    // The year is counted from March, so the leap day comes last and month lengths follow (153 * m
    // + 2) / 5. Worked for 1970-01-01: y = 1969, era 4, yearOfEra 369, dayOfYear 306, dayOfEra
    // 135080. Then 4 * 146097 + 135080 - 719468 = 0, and the result is 134774.
    int64_t y = year - (month <= 2 ? 1 : 0);
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yearOfEra = y - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    int64_t daysSince1970 = era * 146097 + dayOfEra - 719468;
    return daysSince1970 + 134774;  // 1601-01-01 to 1970-01-01
}

bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// A FILETIME tick is 100 ns.
const int64_t kTicksPerSecond = 10000000;
// 134774 days times 86400 s times 10^7 ticks per second.
const int64_t kTicksTo1970 = 116444736000000000LL;

}  // namespace

void MapDrive(char letter, const std::string& unixFolder) {
    // The letter is upper-cased, so 'c' and 'C' map the same drive.
    S().drives[Upper(letter)] = unixFolder;
}

std::string FullPath(const std::string& path) {
    // The empty result makes UnixPath and OpenPath treat any UNC or device-namespace path as
    // naming no file.
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        return "";  // UNC and device namespaces
    }
    const std::string& current = S().currentFolder;
    char drive = Upper(current[0]);
    std::string rest = path;
    std::vector<std::string> components;
    if (path.size() >= 2 && path[1] == ':' && Upper(path[0]) >= 'A' && Upper(path[0]) <= 'Z') {
        drive = Upper(path[0]);
        rest = path.substr(2);
        // A drive letter without a separator is relative to the current folder only on the current
        // drive. With "C:\work" current, "C:file" is "C:\work\file", while "D:file" is "D:\file".
        if ((rest.empty() || !IsSeparator(rest[0])) && Upper(current[0]) == drive) {
            components = Split(current.substr(2));  // drive-relative
        }
    } else if (path.empty() || !IsSeparator(path[0])) {
        // With no drive and no leading separator the path is relative to the current folder. A
        // leading separator starts at the root of the current drive.
        components = Split(current.substr(2));
    }
    for (const std::string& part : Split(rest)) components.push_back(part);

    std::vector<std::string> resolved;
    for (std::string component : components) {
        if (component == "..") {
            // ".." at the root stays at the root.
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        if (component != ".") {
            // Trailing dots and spaces are dropped from each component: "name. " becomes "name",
            // and "..." becomes empty and is skipped.
            while (!component.empty() && (component.back() == '.' || component.back() == ' ')) {
                component.pop_back();
            }
        }
        if (component.empty() || component == ".") continue;
        std::string device = DeviceName(component);
        // A device name anywhere in the path turns the whole path into the device, so
        // "C:\x\nul.txt" is "\\.\NUL".
        if (!device.empty()) return "\\\\.\\" + device;
        resolved.push_back(component);
    }
    std::string full(1, drive);
    full += ":";
    for (const std::string& component : resolved) full += "\\" + component;
    if (resolved.empty()) full += "\\";
    return full;
}

std::string UnixPath(const std::string& path) {
    std::string full = FullPath(path);
    // Also empty when the full path reaches MAX_PATH, so the limit holds for every file call that
    // goes through here.
    if (full.empty() || IsDevicePath(full) || full.size() >= MAX_PATH) return "";
    auto root = S().drives.find(full[0]);
    if (root == S().drives.end()) return "";
    std::string unix = root->second;
    // The first three characters are the drive, colon and separator. Every later component is
    // checked and joined under the mapped folder.
    for (const std::string& component : Split(full.substr(3))) {
        if (component.empty()) continue;
        if (HasRefusedCharacter(component)) return "";
        unix += "/" + component;
    }
    return unix;
}

void AnswerBoxes(const std::vector<int>& answers) {
    // Answers from several calls queue in order, behind any still unused.
    for (int answer : answers) S().answers.push_back(answer);
}

std::vector<Box> TakeBoxes() {
    std::vector<Box> boxes;
    // The swap empties the record, so each call returns only the boxes since the last call.
    boxes.swap(S().boxes);
    return boxes;
}

void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG posted = {};
    posted.hwnd = window;
    posted.message = message;
    posted.wParam = wParam;
    posted.lParam = lParam;
    S().queue.push_back(posted);
}

std::vector<Change> TakeChanges() {
    std::vector<Change> changes;
    changes.swap(S().changes);
    return changes;
}

std::vector<ItemCall> TakeItemCalls() {
    std::vector<ItemCall> calls;
    calls.swap(S().itemCalls);
    return calls;
}

HCURSOR CurrentCursor() {
    return S().cursor;
}

int OpenFileCount() {
    return static_cast<int>(S().openFiles.size());
}

int OpenSearchCount() {
    return S().openSearches;
}

int64_t PollCount() {
    return S().polls;
}

void FillDiskAfter(int64_t bytes) {
    // Any negative count means no limit.
    S().diskRoom = bytes < 0 ? -1 : bytes;
}

void FailAllocation(int nth) {
    S().allocationsToFailure = nth;
}

void Reset() {
    // Descriptors the engine left open are closed before the state is replaced, so they do not
    // carry into the next test.
    for (int file : S().openFiles) close(file);
    S() = State();
}

}  // namespace layer

using layer::ChangeKind;
using layer::S;

// A device takes every write and yields nothing, as NUL does.
static int OpenPath(const char* path, int flags) {
    // A device maps to /dev/null, with creation and truncation flags dropped so /dev/null itself
    // is never created or cut.
    if (layer::IsDevicePath(layer::FullPath(path))) return open("/dev/null", flags & ~(O_CREAT | O_TRUNC));
    std::string unix = layer::UnixPath(path);
    // Mode 0666 is narrowed by the process umask.
    if (unix.empty()) return -1;
    return open(unix.c_str(), flags | O_CLOEXEC, 0666);
}

static HFILE Track(int file) {
    if (file < 0) return HFILE_ERROR;
    struct stat status;
    // open succeeds on a folder when only reading, so the folder is refused here and looks like a
    // missing file.
    if (fstat(file, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(file);  // a folder opens as no file
        return HFILE_ERROR;
    }
    S().openFiles.insert(file);
    return file;
}

// The engine opens files with _lopen only to read them.
HFILE _lopen(LPCSTR path, int) {
    // The share mode is ignored.
    return Track(OpenPath(path, O_RDONLY));
}

HFILE _lcreat(LPCSTR path, int) {
    // An existing file is truncated. The change is recorded whether or not the create worked.
    HFILE file = Track(OpenPath(path, O_RDWR | O_CREAT | O_TRUNC));
    layer::Record(ChangeKind::CreateFile, path, file != HFILE_ERROR);
    return file;
}

static DWORD lastError;

HANDLE CreateFileA(LPCSTR path, DWORD, DWORD, void*, DWORD creation, DWORD, HANDLE) {
    if (creation != CREATE_NEW) {
        fprintf(stderr, "layer: CreateFileA other than CREATE_NEW: %s\n", path);
        abort();
    }
    // As the system does: never through a symbolic link, dangling or not.
    HFILE file = Track(OpenPath(path, O_RDWR | O_CREAT | O_EXCL));
    // Only EEXIST becomes ERROR_FILE_EXISTS. Every other outcome leaves 0 for GetLastError.
    lastError = (file == HFILE_ERROR && errno == EEXIST) ? ERROR_FILE_EXISTS : 0;
    layer::Record(ChangeKind::CreateFile, path, file != HFILE_ERROR);
    return LongToHandle(file);
}

BOOL CloseHandle(HANDLE handle) {
    // Closing an unknown handle aborts here too, through _lclose.
    return _lclose(static_cast<HFILE>(HandleToLong(handle))) != HFILE_ERROR;
}

DWORD GetLastError() {
    // Only CreateFileA and GetFileAttributesA set this value.
    return lastError;
}

UINT _lread(HFILE file, LPVOID buffer, UINT count) {
    UINT done = 0;
    // Short reads from read() are added up, so fewer than `count` bytes come back only at the end
    // of the file.
    while (done < count) {
        ssize_t got = read(file, static_cast<char*>(buffer) + done, count - done);
        // The error comes back as 0xFFFFFFFF in the unsigned result.
        if (got < 0) return static_cast<UINT>(HFILE_ERROR);
        if (got == 0) break;
        done += static_cast<UINT>(got);
    }
    return done;
}

UINT _lwrite(HFILE file, LPCCH buffer, UINT count) {
    if (count == 0) {
        // A write of nothing cuts the file at the current position.
        off_t at = lseek(file, 0, SEEK_CUR);
        return (at < 0 || ftruncate(file, at) != 0) ? static_cast<UINT>(HFILE_ERROR) : 0;
    }
    int64_t& room = S().diskRoom;
    // Example: with 10 bytes of room, a 16-byte write puts 10 bytes and returns 10, leaving no
    // room. The next write then fails with HFILE_ERROR.
    if (room >= 0 && count > room) {
        count = static_cast<UINT>(room);  // the disk is full after these
        if (count == 0) return static_cast<UINT>(HFILE_ERROR);
    }
    UINT done = 0;
    while (done < count) {
        ssize_t put = write(file, buffer + done, count - done);
        // A write that stops partway reports what it did put. It fails only when nothing was
        // written.
        if (put <= 0) return done == 0 ? static_cast<UINT>(HFILE_ERROR) : done;
        done += static_cast<UINT>(put);
    }
    if (room >= 0) room -= done;
    return done;
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    off_t base = 0;
    // FILE_END is not supported and fails.
    if (origin == FILE_CURRENT) {
        base = lseek(file, 0, SEEK_CUR);
    } else if (origin != FILE_BEGIN) {
        return HFILE_ERROR;
    }
    if (base < 0) return HFILE_ERROR;
    // The position must fit the 32 bits of the result; a failed move moves nothing.
    int64_t target = static_cast<int64_t>(base) + offset;
    // 0xFFFFFFFF is excluded because, as a LONG, it reads as -1, which is HFILE_ERROR.
    if (target < 0 || target >= 0xFFFFFFFFLL) {
        return HFILE_ERROR;
    }
    if (lseek(file, static_cast<off_t>(target), SEEK_SET) < 0) return HFILE_ERROR;
    return static_cast<LONG>(static_cast<uint32_t>(target));
}

HFILE _lclose(HFILE file) {
    // Aborts, so that a double close or a close of a foreign handle stops the test.
    if (S().openFiles.erase(file) == 0) {
        fprintf(stderr, "layer: _lclose of a handle that is not open (%d)\n", file);
        abort();
    }
    close(file);
    return 0;
}

// A search handle the layer hands out; the engine only closes it.
static HANDLE const kSearch = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(0x5EA4C4));

// The attributes of what `path` names, as Wine shows them; false when it
// names nothing.
static bool LookAt(const std::string& text, DWORD* attributes) {
    if (text.find_first_of("*?") != std::string::npos) {
        // The engine names files and folders; it never searches.
        fprintf(stderr, "layer: a wildcard in a path the engine looks at: %s\n", text.c_str());
        abort();
    }
    // A name that ends in a separator names no file.
    if (text.empty() || layer::IsSeparator(text.back())) return false;
    std::string unix = layer::UnixPath(text);
    struct stat status;
    // lstat looks at a link itself. The stat call below follows the link to see what it leads to.
    if (unix.empty() || lstat(unix.c_str(), &status) != 0) return false;
    if (S_ISLNK(status.st_mode)) {
        // As Wine lists a symbolic link: a reparse point, a folder when it leads to one.
        struct stat target;
        bool folder = stat(unix.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        *attributes = FILE_ATTRIBUTE_REPARSE_POINT | (folder ? FILE_ATTRIBUTE_DIRECTORY : 0);
    } else {
        *attributes = S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    }
    return true;
}

HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* found) {
    DWORD attributes = 0;
    // At most one entry is found, the named file or folder itself.
    if (!LookAt(path, &attributes)) return INVALID_HANDLE_VALUE;
    memset(found, 0, sizeof *found);
    found->dwFileAttributes = attributes;
    std::string unix = layer::UnixPath(path);
    // The found name is the last component of the mapped Unix path.
    std::string name = unix.substr(unix.rfind('/') + 1);
    lstrcpynA(found->cFileName, name.c_str(), MAX_PATH);
    // Each successful search must be ended by FindClose, and OpenSearchCount shows how many are
    // not.
    ++S().openSearches;
    return kSearch;
}

DWORD GetFileAttributesA(LPCSTR path) {
    DWORD attributes = 0;
    if (LookAt(path, &attributes)) return attributes;
    lastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
}

BOOL FindClose(HANDLE search) {
    // Aborts for a handle this layer did not hand out, or when no search is open.
    if (search != kSearch || S().openSearches == 0) {
        fprintf(stderr, "layer: FindClose of a search that is not open\n");
        abort();
    }
    --S().openSearches;
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    std::string unix = layer::UnixPath(path);
    // Mode 0777 is narrowed by the umask. Failure comes from a mapping that gives nothing or from
    // mkdir itself.
    bool done = !unix.empty() && mkdir(unix.c_str(), 0777) == 0;
    layer::Record(ChangeKind::CreateFolder, path, done);
    return done ? TRUE : FALSE;
}

static bool IsFolder(const std::string& unix) {
    struct stat status;
    return stat(unix.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

BOOL DeleteFileA(LPCSTR path) {
    std::string unix = layer::UnixPath(path);
    // A folder, or a link that leads to one, is never deleted. A link to a file is removed as the
    // link alone.
    bool done = !unix.empty() && !IsFolder(unix) && unlink(unix.c_str()) == 0;
    layer::Record(ChangeKind::Delete, path, done);
    return done ? TRUE : FALSE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
    std::string from = layer::UnixPath(existing);
    std::string to = layer::UnixPath(target);
    struct stat status;
    // lstat counts a dangling link as an existing target.
    bool targetExists = !to.empty() && lstat(to.c_str(), &status) == 0;
    // Neither side may be a folder. An existing target is replaced only with
    // MOVEFILE_REPLACE_EXISTING.
    bool done = !from.empty() && !to.empty() && !IsFolder(from) && !IsFolder(to) &&
                (!targetExists || (flags & MOVEFILE_REPLACE_EXISTING)) && rename(from.c_str(), to.c_str()) == 0;
    // One move records two changes: the source and then the target.
    layer::Record(ChangeKind::MoveFrom, existing, done);
    layer::Record(ChangeKind::MoveTo, target, done);
    return done ? TRUE : FALSE;
}

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
    std::string base = folder;
    // A folder longer than MAX_PATH - 14 fails at once with 0.
    if (base.size() > MAX_PATH - 14) return 0;
    if (base.empty() || !layer::IsSeparator(base.back())) base += "\\";
    // Only the first three characters of the prefix are used.
    base += std::string(prefix).substr(0, 3);
    // Example: with unique 0, prefix "abcd" in "C:\t" the names tried are "C:\t\abc1.TMP",
    // "C:\t\abc2.TMP" and so on up to FFFF. A unique value above 0xFFFF skips the loop and returns
    // 0.
    for (UINT number = unique != 0 ? unique : 1; number <= 0xFFFF; ++number) {
        char hex[8];
        snprintf(hex, sizeof hex, "%X", number);
        std::string candidate = base + hex + ".TMP";
        if (unique != 0) {
            lstrcpynA(name, candidate.c_str(), MAX_PATH);
            return number;  // a given number only forms the name
        }
        std::string unix = layer::UnixPath(candidate);
        if (unix.empty()) {
            layer::Record(ChangeKind::CreateTemporary, candidate.c_str(), false);
            return 0;
        }
        // The file is created empty and closed, leaving the name taken, as the system does.
        int file = open(unix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            close(file);
            layer::Record(ChangeKind::CreateTemporary, candidate.c_str(), true);
            lstrcpynA(name, candidate.c_str(), MAX_PATH);
            return number;
        }
        // Only a name already taken moves on to the next number. Any other error ends the search
        // with 0.
        if (errno != EEXIST) {
            layer::Record(ChangeKind::CreateTemporary, candidate.c_str(), false);
            return 0;
        }
    }
    return 0;
}

// A UTF-16 path as the UTF-8 bytes Linux names the file with.
static std::string Narrow(LPCWSTR path) {
    std::string text;
    for (int i = 0; path[i] != 0; ++i) {
        char32_t point = path[i];
        // A high surrogate followed by a low one forms one code point. D83D DE00 gives 0x1F600,
        // written as F0 9F 98 80. An unpaired surrogate is written as its own three bytes.
        if (point >= 0xD800 && point < 0xDC00 && path[i + 1] >= 0xDC00 && path[i + 1] < 0xE000) {
            point = 0x10000 + ((point - 0xD800) << 10) + (path[i + 1] - 0xDC00);
            ++i;
        }
        if (point < 0x80) {
            text += char(point);
        } else if (point < 0x800) {
            text += char(0xC0 | point >> 6);
            text += char(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            text += char(0xE0 | point >> 12);
            text += char(0x80 | (point >> 6 & 0x3F));
            text += char(0x80 | (point & 0x3F));
        } else {
            text += char(0xF0 | point >> 18);
            text += char(0x80 | (point >> 12 & 0x3F));
            text += char(0x80 | (point >> 6 & 0x3F));
            text += char(0x80 | (point & 0x3F));
        }
    }
    return text;
}

HANDLE FindFirstFileW(LPCWSTR path, WIN32_FIND_DATAW* found) {
    WIN32_FIND_DATAA narrow;
    HANDLE search = FindFirstFileA(Narrow(path).c_str(), &narrow);
    // Only the attributes are passed on; the wide file name is left zeroed.
    if (search != INVALID_HANDLE_VALUE) {
        memset(found, 0, sizeof *found);
        found->dwFileAttributes = narrow.dwFileAttributes;
    }
    return search;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    return GetFileAttributesA(Narrow(path).c_str());
}

BOOL CreateDirectoryW(LPCWSTR path, void* security) {
    return CreateDirectoryA(Narrow(path).c_str(), security);
}

BOOL DeleteFileW(LPCWSTR path) {
    return DeleteFileA(Narrow(path).c_str());
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    return MoveFileExA(Narrow(existing).c_str(), Narrow(target).c_str(), flags);
}

UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name) {
    char made[MAX_PATH];
    UINT number = GetTempFileNameA(Narrow(folder).c_str(), Narrow(prefix).c_str(), unique, made);
    // The formed name is widened from UTF-8. A name that does not fit MAX_PATH gives 0.
    if (number != 0 && MultiByteToWideChar(CP_UTF8, 0, made, -1, name, MAX_PATH) == 0) return 0;
    return number;
}

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE model) {
    // CREATE_ALWAYS goes to _lcreat, which creates or truncates. Every other mode goes to
    // CreateFileA, which aborts for anything but CREATE_NEW.
    if (creation == CREATE_ALWAYS) return LongToHandle(_lcreat(Narrow(path).c_str(), 0));
    return CreateFileA(Narrow(path).c_str(), access, share, security, creation, flags, model);
}

UINT GetDriveTypeA(LPCSTR root) {
    std::string text = root;
    // Only a bare root of three characters, such as "C:\" or "C:/", is a drive. Mapped drives are
    // fixed, and all others have no root.
    if (text.size() != 3 || text[1] != ':' || !layer::IsSeparator(text[2])) return DRIVE_NO_ROOT_DIR;
    return S().drives.count(layer::Upper(text[0])) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

DWORD GetTickCount() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds of the monotonic clock, wrapping at 32 bits as the system count does.
    return static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

HANDLE FindFirstChangeNotificationA(LPCSTR, BOOL, DWORD) {
    // Change notification is never available: each of the calls down to WaitForMultipleObjects
    // fails.
    return INVALID_HANDLE_VALUE;
}

HANDLE FindFirstChangeNotificationW(LPCWSTR, BOOL, DWORD) {
    return INVALID_HANDLE_VALUE;
}

BOOL FindNextChangeNotification(HANDLE) {
    return FALSE;
}

BOOL FindCloseChangeNotification(HANDLE) {
    return FALSE;
}

DWORD WaitForMultipleObjects(DWORD, const HANDLE*, BOOL, DWORD) {
    return WAIT_FAILED;
}

// The label of a mapped drive is the text of ".windows-label" in its folder.
BOOL GetVolumeInformationA(LPCSTR root, LPSTR label, DWORD labelSize, DWORD*, DWORD*, DWORD*, LPSTR, DWORD) {
    // A missing label file gives an empty label and still succeeds. Only the first line is read.
    if (GetDriveTypeA(root) != DRIVE_FIXED) return FALSE;
    std::string text;
    FILE* file = fopen((S().drives[layer::Upper(root[0])] + "/.windows-label").c_str(), "rb");
    if (file != nullptr) {
        int c;
        while ((c = fgetc(file)) != EOF && c != '\n' && c != '\r') text += static_cast<char>(c);
        fclose(file);
    }
    if (label != nullptr && labelSize > 0) lstrcpynA(label, text.c_str(), static_cast<int>(labelSize));
    return TRUE;
}

BOOL DosDateTimeToFileTime(WORD date, WORD time, FILETIME* fileTime) {
    // The date word holds the day in bits 0 to 4, the month in bits 5 to 8 and the year from 1980
    // in the rest. For example, 0x0021 is day 1, month 1, year 1980. Seconds are stored halved.
    int day = date & 0x1F;
    int month = (date >> 5) & 0x0F;
    int year = 1980 + (date >> 9);
    int seconds = (time & 0x1F) * 2;
    int minutes = (time >> 5) & 0x3F;
    int hours = time >> 11;
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Five bits allow hours up to 31 and seconds up to 62, and four bits allow months 0 and 13 to
    // 15. Those values are refused, along with a day past the month's end, where February has 29
    // days only in a leap year.
    if (month < 1 || month > 12 || day < 1 || hours > 23 || minutes > 59 || seconds > 59) return FALSE;
    int lastDay = (month == 2 && layer::IsLeapYear(year)) ? 29 : monthDays[month - 1];
    if (day > lastDay) return FALSE;
    int64_t totalSeconds = layer::DaysSince1601(year, month, day) * 86400 + hours * 3600 + minutes * 60 + seconds;
    uint64_t ticks = static_cast<uint64_t>(totalSeconds) * layer::kTicksPerSecond;
    fileTime->dwLowDateTime = static_cast<DWORD>(ticks);
    fileTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return TRUE;
}

// The layer's local time is UTC.
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* universal) {
    *universal = *local;
    return TRUE;
}

static struct timespec ToTimespec(const FILETIME* time) {
    // Before 1970, since1970 is negative and the remainder is negative too. One tick before 1970
    // gives 0 s and -100 ns, which the adjustment below turns into -1 s and 999999900 ns.
    int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time->dwHighDateTime) << 32) | time->dwLowDateTime);
    int64_t since1970 = ticks - layer::kTicksTo1970;
    struct timespec result;
    result.tv_sec = static_cast<time_t>(since1970 / layer::kTicksPerSecond);
    result.tv_nsec = static_cast<long>((since1970 % layer::kTicksPerSecond) * 100);
    if (result.tv_nsec < 0) {
        result.tv_nsec += 1000000000L;
        --result.tv_sec;
    }
    return result;
}

BOOL SetFileTime(HANDLE file, const FILETIME*, const FILETIME* accessed, const FILETIME* written) {
    int descriptor = static_cast<int>(reinterpret_cast<LONG_PTR>(file));
    // The handle must be a descriptor this layer opened. The creation time is ignored.
    if (S().openFiles.count(descriptor) == 0) return FALSE;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves a time whose pointer is null unchanged.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    if (accessed != nullptr) times[0] = ToTimespec(accessed);
    if (written != nullptr) times[1] = ToTimespec(written);
    return futimens(descriptor, times) == 0 ? TRUE : FALSE;
}

// The environment is empty.
DWORD GetEnvironmentVariableA(LPCSTR, LPSTR, DWORD) {
    // 0 tells the engine that the variable is not set.
    return 0;
}

UINT GetWindowsDirectoryA(LPSTR folder, UINT size) {
    static const char windows[] = "C:\\WINDOWS";
    // A buffer that is too small gets the size needed, 11 bytes with the terminator. Otherwise the
    // result is the length, 10.
    if (sizeof windows > size) return sizeof windows;
    lstrcpyA(folder, windows);
    return sizeof windows - 1;
}

HLOCAL LocalAlloc(UINT flags, SIZE_T size) {
    // The handle is the block's pointer itself, which is why GlobalLock and the free calls use it
    // directly.
    return layer::Allocate(flags, size, LMEM_ZEROINIT);
}

HLOCAL LocalFree(HLOCAL block) {
    free(block);
    return nullptr;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) {
    return layer::Allocate(flags, size, GMEM_ZEROINIT);
}

LPVOID GlobalLock(HGLOBAL block) {
    return block;
}

BOOL GlobalUnlock(HGLOBAL) {
    return FALSE;  // no lock count is left
}

HGLOBAL GlobalFree(HGLOBAL block) {
    free(block);
    return nullptr;
}

int lstrlenA(LPCSTR text) {
    return text == nullptr ? 0 : static_cast<int>(strlen(text));
}

LPSTR lstrcpyA(LPSTR destination, LPCSTR source) {
    return strcpy(destination, source);
}

LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int size) {
    // A size of zero or less leaves the destination untouched. Otherwise at most size - 1 bytes
    // are copied and the result is terminated: size 4 with "abcdef" gives "abc".
    if (size <= 0) return destination;
    int length = 0;
    while (length < size - 1 && source[length] != '\0') ++length;
    memcpy(destination, source, static_cast<size_t>(length));
    destination[length] = '\0';
    return destination;
}

int lstrcmpA(LPCSTR first, LPCSTR second) {
    // Bytes are compared in strcmp order, not the locale's, and the result is clamped to -1, 0 or
    // 1.
    int result = strcmp(first, second);
    return result < 0 ? -1 : result > 0 ? 1 : 0;
}

LPSTR CharNextA(LPCSTR at) {
    // Every character is one byte. At the terminator the pointer stays where it is.
    return const_cast<LPSTR>(*at == '\0' ? at : at + 1);
}

BOOL IsDBCSLeadByte(BYTE) {
    return FALSE;
}

int WideCharToMultiByte(UINT, DWORD, const WCHAR* wide, int wideLength, LPSTR bytes, int size, LPCCH,
                        BOOL* usedDefault) {
    // A length of -1 counts the terminator too. The code page is ignored.
    if (wideLength < 0) wideLength = lstrlenW(wide) + 1;
    int written = 0;
    for (int i = 0; i < wideLength && written < size; ++i) {
        // Units below 0x100 become the byte of the same value. Any other unit becomes '?' and sets
        // usedDefault.
        bool mapped = wide[i] < 0x100;
        if (!mapped && usedDefault != nullptr) *usedDefault = TRUE;
        bytes[written++] = mapped ? static_cast<char>(wide[i]) : '?';
    }
    return written;
}

// UTF-8 into code points; false for what is not UTF-8 (overlong forms,
// surrogates, beyond U+10FFFF, cut sequences).
static bool DecodeUtf8(const std::string& text, std::u32string& points) {
    for (size_t at = 0; at < text.size();) {
        uint8_t first = static_cast<uint8_t>(text[at]);
        // Lead bytes C0 and C1 can only start overlong forms, and F5 and above go past U+10FFFF,
        // so all of these are refused. Bare continuation bytes 80 to BF are refused as well.
        int extra = first < 0x80 ? 0 : first >= 0xC2 && first < 0xE0 ? 1 : first >= 0xE0 && first < 0xF0 ? 2
                  : first >= 0xF0 && first < 0xF5 ? 3 : -1;
        // A sequence whose last byte would lie past the end is cut.
        if (extra < 0 || at + static_cast<size_t>(extra) >= text.size()) return false;
        // The lead byte keeps 5, 4 or 3 payload bits for 1, 2 or 3 continuation bytes: 0x3F >> 1
        // is 0x1F.
        char32_t point = extra == 0 ? first : first & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) {
            uint8_t next = static_cast<uint8_t>(text[at + static_cast<size_t>(i)]);
            if ((next & 0xC0) != 0x80) return false;
            point = point << 6 | (next & 0x3F);
        }
        static const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms such as E0 80 80, which decodes to 0, below the 0x800 a
        // three-byte form must reach.
        if (point < smallest[extra] || (point >= 0xD800 && point < 0xE000) || point > 0x10FFFF) return false;
        points += point;
        at += static_cast<size_t>(extra) + 1;
    }
    return true;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int length, LPWSTR wide, int size) {
    // A length of -1 takes the text through its terminator, so the terminator is converted and
    // counted.
    std::string text = length < 0 ? std::string(bytes, strlen(bytes) + 1) : std::string(bytes, size_t(length));
    std::u16string units;
    if (codePage == CP_UTF8) {
        std::u32string points;
        if (!DecodeUtf8(text, points)) {
            if (flags & MB_ERR_INVALID_CHARS) return 0;
            points.clear();
            // Without MB_ERR_INVALID_CHARS, invalid UTF-8 is taken byte by byte: ASCII bytes stay
            // and each other byte becomes U+FFFD.
            for (char c : text) points += char32_t(static_cast<uint8_t>(c) < 0x80 ? c : 0xFFFD);
        }
        for (char32_t point : points) {
            if (point >= 0x10000) {
                units += char16_t(0xD800 + ((point - 0x10000) >> 10));
                units += char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
            } else {
                units += char16_t(point);
            }
        }
    } else {
        // Other code pages map each byte to the unit of the same value.
        for (char c : text) units += char16_t(static_cast<uint8_t>(c));
    }
    // There is no size query: a buffer too small gives 0 and writes nothing.
    if (units.size() > static_cast<size_t>(size)) return 0;
    std::copy(units.begin(), units.end(), wide);
    return static_cast<int>(units.size());
}

int lstrlenW(LPCWSTR text) {
    int length = 0;
    while (text[length] != 0) ++length;
    return length;
}

LPWSTR lstrcpynW(LPWSTR destination, LPCWSTR source, int size) {
    int i = 0;
    for (; i + 1 < size && source[i] != 0; ++i) destination[i] = source[i];
    if (size > 0) destination[i] = 0;
    return destination;
}

// The layer's OEM and ANSI code pages are one and the same.
BOOL OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length) {
    // memmove allows the source and destination to overlap.
    if (source != destination) memmove(destination, source, length);
    return TRUE;
}

int wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments) {
    // The text is cut to this many characters. The buffer must hold this limit plus the
    // terminator.
    const int kLimit = 1024;
    std::string out;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            out += *f;
            continue;
        }
        ++f;
        bool left = false;
        char pad = ' ';
        // Only the '-' and '0' flags and a decimal width are read. 'l' is skipped.
        for (; *f == '-' || *f == '0'; ++f) {
            if (*f == '-') left = true; else pad = '0';
        }
        int width = 0;
        for (; *f >= '0' && *f <= '9'; ++f) width = width * 10 + (*f - '0');
        if (*f == 'l') ++f;  // long is 32 bits, like int
        std::string piece;
        char number[16];
        switch (*f) {
            case '%': piece = "%"; break;
            case 's': {
                const char* text = va_arg(arguments, const char*);
                piece = text != nullptr ? text : "(null)";
                break;
            }
            case 'c': piece = std::string(1, static_cast<char>(va_arg(arguments, int))); break;
            case 'd':
            case 'i': snprintf(number, sizeof number, "%d", va_arg(arguments, int)); piece = number; break;
            case 'u': snprintf(number, sizeof number, "%u", va_arg(arguments, unsigned)); piece = number; break;
            case 'x': snprintf(number, sizeof number, "%x", va_arg(arguments, unsigned)); piece = number; break;
            case 'X': snprintf(number, sizeof number, "%X", va_arg(arguments, unsigned)); piece = number; break;
            default:
                // Aborts, so that an unknown conversion in a test stops the test.
                fprintf(stderr, "layer: wvsprintfA does not know the conversion in \"%s\"\n", format);
                abort();
        }
        if (static_cast<int>(piece.size()) < width) {
            std::string fill(static_cast<size_t>(width) - piece.size(), left ? ' ' : pad);
            if (left) {
                piece += fill;
            } else if (pad == '0' && !piece.empty() && piece[0] == '-') {
                // Zero padding keeps the sign first: "%05d" with -42 gives "-0042".
                piece = "-" + fill + piece.substr(1);
            } else {
                piece = fill + piece;
            }
        }
        out += piece;
    }
    if (static_cast<int>(out.size()) > kLimit) out.resize(kLimit);
    memcpy(buffer, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}

void ExitProcess(UINT code) {
    // The program's abort points cover its whole life: here an abort found
    // none, which in a test is a fault.
    fprintf(stderr, "layer: ExitProcess(%u): an abort with no abort point\n", code);
    abort();
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    // A null caption shows as "Error" and null text as empty. Every box is kept for TakeBoxes.
    layer::Box box = {owner, caption != nullptr ? caption : "Error", text != nullptr ? text : "", type, 0, false};
    if (!S().answers.empty()) {
        // The next scripted answer wins; without one, DefaultAnswer picks the answer.
        box.answer = S().answers.front();
        box.scripted = true;
        S().answers.pop_front();
    } else {
        box.answer = layer::DefaultAnswer(type);
    }
    S().boxes.push_back(box);
    return box.answer;
}

HANDLE GetStdHandle(DWORD) {
    // There is no console. The output calls below fail and report nothing written.
    return nullptr;
}

BOOL WriteFile(HANDLE, const void*, DWORD, DWORD* written, void*) {
    *written = 0;
    return FALSE;
}

BOOL GetConsoleMode(HANDLE, DWORD*) {
    return FALSE;
}

BOOL WriteConsoleW(HANDLE, const void*, DWORD, DWORD* written, void*) {
    *written = 0;
    return FALSE;
}

BOOL PeekMessageA(MSG* message, HWND, UINT, UINT, UINT remove) {
    // Every call is counted, whether or not a message is waiting. The window and range filters are
    // ignored.
    ++S().polls;
    if (S().queue.empty()) return FALSE;
    *message = S().queue.front();
    // Without PM_REMOVE the message stays at the head and is seen again.
    if (remove & PM_REMOVE) S().queue.pop_front();
    return TRUE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG*) {
    return 0;
}

// There are no child windows: every window stands alone.
HWND GetParent(HWND) {
    return nullptr;
}

HWND GetDlgItem(HWND, int) {
    // No item exists as a window. The item calls below are recorded by their item number instead.
    return nullptr;
}

LRESULT SendDlgItemMessageA(HWND, int item, UINT message, WPARAM wParam, LPARAM) {
    // Recorded with empty text. lParam is ignored, and the result is always 0.
    S().itemCalls.push_back({item, message, wParam, ""});
    return 0;
}

BOOL SetDlgItemTextA(HWND, int item, LPCSTR text) {
    // Recorded with message 0, which marks a text change in TakeItemCalls.
    S().itemCalls.push_back({item, 0, 0, text != nullptr ? text : ""});
    return TRUE;
}

BOOL InvalidateRect(HWND, const RECT*, BOOL) {
    return TRUE;
}

BOOL UpdateWindow(HWND) {
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
    // CurrentCursor reports the cursor set last.
    HCURSOR previous = S().cursor;
    S().cursor = cursor;
    return previous;
}

// Nothing is drawn: a cursor is told apart by its number alone.
HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    // The resource number passed as the name becomes the handle, so IDC_WAIT and IDC_ARROW give
    // different values.
    return reinterpret_cast<HCURSOR>(const_cast<char*>(name));
}
