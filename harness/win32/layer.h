// The test's side of the native Win32 layer: which Unix folder stands for
// which drive, the answers to the engine's message boxes, and the record of
// everything the engine did to the disk and the windows.
//
// Paths work as on Windows: "\" and "/" separate, a drive letter names a
// root, "." and ".." are resolved without leaving the root, trailing dots
// and blanks of a component are dropped, device names (CON, NUL.txt, COM1)
// name devices, names are limited to MAX_PATH - 1 characters, and a name
// with a character Windows refuses (< > : " | ? * or a control character)
// names nothing. Unlike Windows, names are case-sensitive (the Unix folder's
// rule) and UNC paths name nothing.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace layer {

// Makes `unixFolder` the root of drive `letter` (A to Z). The current folder
// is C:\ and the environment is empty.
void MapDrive(char letter, const std::string& unixFolder);

// `path` made full as Windows makes it ("C:\out\a.txt", or "\\.\NUL" for a
// device); empty when it names nothing the layer serves.
std::string FullPath(const std::string& path);
// The Unix path of a Windows path on a mapped drive; empty when none.
std::string UnixPath(const std::string& path);

struct Box {
    HWND owner;
    std::string caption;
    std::string text;
    UINT type;      // MB_ flags as shown
    int answer;     // the button taken
    bool scripted;  // false: nothing was queued and the default answer was taken
};
// Answers for the next message boxes, in order. Without one a box takes the
// answer that ends what asks: OK, Cancel, No or Abort; it never waits.
void AnswerBoxes(const std::vector<int>& answers);
// The boxes shown since the last call.
std::vector<Box> TakeBoxes();

// Input for the thread's queue, delivered by PeekMessageA in order.
void PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

enum class ChangeKind {
    CreateFile,      // _lcreat, and _lopen for writing
    CreateFolder,
    CreateTemporary, // GetTempFileNameA made the file
    Delete,
    MoveFrom,
    MoveTo,
};
struct Change {
    ChangeKind kind;
    std::string path;  // full Windows path, as FullPath gives it
    bool done;         // the call succeeded
};
// Every attempt the engine made to change the disk since the last call,
// in order, whether it succeeded or not.
std::vector<Change> TakeChanges();

// Texts set into dialog items and messages sent to them, in order.
struct ItemCall {
    int item;
    UINT message;  // 0 for SetDlgItemTextA
    WPARAM wParam;
    std::string text;
};
std::vector<ItemCall> TakeItemCalls();

// The cursor set last; none at first.
HCURSOR CurrentCursor();

// Files opened by _lopen or _lcreat and not yet closed.
int OpenFileCount();
// Searches begun by FindFirstFileA and not yet closed.
int OpenSearchCount();
// Calls of PeekMessageA, empty queue or not.
int64_t PollCount();

// Makes the `nth` LocalAlloc or GlobalAlloc from now on fail (1: the next
// one); 0 lets every one succeed.
void FailAllocation(int nth);

// Lets `bytes` more bytes be written, in all files together; then every
// write comes up short, as on a full disk. A negative count lifts the limit.
void FillDiskAfter(int64_t bytes);

// Back to the start: no drives, nothing queued or recorded.
void Reset();

}  // namespace layer
