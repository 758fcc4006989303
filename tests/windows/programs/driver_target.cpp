// The program that the UI driver's own tests drive: one dialog from an
// in-memory template whose items show what the program was given and log the
// input that reaches it, message boxes of every kind, and an exit code that
// tells what was pressed.
//
//   driver_target [-box-first] [-exit N] [anything]
//     -box-first  shows an ownerless message box before the dialog
//     -exit N     ends at once with exit code N, without a window
//
// Exit codes: OK 100 + 10 * (length of the edit text) + (1 if checked);
// Cancel 2; command 113 gives 113; Boxes the answers of its five boxes, one
// per hex digit, the first box in the lowest digit.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum ItemId {
    kReadyText = 101,
    kOverwriteCheck = 102,
    kArgumentsText = 103,
    kFolderText = 104,
    kTmpText = 105,
    kEditField = 106,
    kInputLog = 107,
    kHiddenCheck = 111,
    kDisabledButton = 113,
    kBoxesButton = 120,
};

constexpr char kTitle[] = "Driver Target";

// Appends to a dialog template, which is a sequence of 16-bit words.
class TemplateWriter {
public:
    void Word(WORD value) { words_.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const char* text) {
        for (; *text != '\0'; ++text) {
            Word(static_cast<unsigned char>(*text));
        }
        Word(0);
    }
    void AlignDword() {
        if (words_.size() % 2 != 0) {
            Word(0);
        }
    }
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD classAtom, const char* text) {
        AlignDword();
        Dword(style | WS_CHILD);
        Dword(0);
        for (short value : {x, y, cx, cy}) {
            Word(static_cast<WORD>(value));
        }
        Word(id);
        Word(0xFFFF);
        Word(classAtom);
        Text(text);
        Word(0);
        ++items_;
    }
    // The header's item count is known only at the end.
    DLGTEMPLATE* Finish() {
        words_[4] = static_cast<WORD>(items_);
        return reinterpret_cast<DLGTEMPLATE*>(words_.data());
    }

private:
    std::vector<WORD> words_;
    WORD items_ = 0;
};

constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

DLGTEMPLATE* BuildTemplate(TemplateWriter& writer) {
    writer.Dword(DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
    writer.Dword(0);
    writer.Word(0);  // item count, set by Finish
    for (short value : {0, 0, 240, 170}) {
        writer.Word(static_cast<WORD>(value));
    }
    writer.Word(0);  // no menu
    writer.Word(0);  // the dialog class
    writer.Text(kTitle);
    writer.Word(8);
    writer.Text("MS Shell Dlg");
    writer.Item(WS_VISIBLE | SS_NOPREFIX, 8, 8, 220, 10, kReadyText, kStatic, "Driver target ready");
    writer.Item(WS_VISIBLE | SS_NOPREFIX, 8, 20, 220, 10, kArgumentsText, kStatic, "");
    writer.Item(WS_VISIBLE | SS_NOPREFIX, 8, 32, 220, 10, kFolderText, kStatic, "");
    writer.Item(WS_VISIBLE | SS_NOPREFIX, 8, 44, 220, 10, kTmpText, kStatic, "");
    writer.Item(WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 58, 220, 12, kEditField, kEdit, "");
    writer.Item(WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 8, 74, 120, 10, kOverwriteCheck, kButton, "&Overwrite");
    writer.Item(WS_TABSTOP | BS_AUTOCHECKBOX, 130, 74, 100, 10, kHiddenCheck, kButton, "Hidden");
    writer.Item(WS_VISIBLE | SS_NOPREFIX, 8, 88, 220, 30, kInputLog, kStatic, "");
    writer.Item(WS_VISIBLE | WS_DISABLED | WS_TABSTOP, 8, 124, 60, 14, kDisabledButton, kButton, "Run &Vellox");
    writer.Item(WS_VISIBLE | WS_TABSTOP, 72, 124, 60, 14, kBoxesButton, kButton, "&Boxes");
    writer.Item(WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 8, 146, 60, 14, IDOK, kButton, "OK");
    writer.Item(WS_VISIBLE | WS_TABSTOP, 72, 146, 60, 14, IDCANCEL, kButton, "Cancel");
    return writer.Finish();
}

struct BoxStep {
    const char* text;
    UINT style;
    bool owned;
};

const BoxStep kBoxSteps[] = {
    {"Something failed.", MB_YESNO | MB_ICONERROR, true},
    {"Go on?", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, true},
    {"Careful.", MB_OKCANCEL | MB_ICONWARNING, true},
    {"For your information.", MB_RETRYCANCEL | MB_ICONINFORMATION, true},
    {"Plain.", MB_OK, false},
};

void Finish(HWND dialog, int exitCode) {
    DestroyWindow(dialog);
    PostQuitMessage(exitCode);
}

int RunBoxes(HWND dialog) {
    int answers = 0;
    int shift = 0;
    for (const BoxStep& step : kBoxSteps) {
        answers |= MessageBoxA(step.owned ? dialog : nullptr, step.text, kTitle, step.style) << shift;
        shift += 4;
    }
    return answers;
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, kArgumentsText, reinterpret_cast<const char*>(lParam));
        char text[MAX_PATH + 1] = "";
        GetCurrentDirectoryA(sizeof text, text);
        SetDlgItemTextA(dialog, kFolderText, text);
        DWORD length = GetEnvironmentVariableA("TMP", text, sizeof text);
        SetDlgItemTextA(dialog, kTmpText, length > 0 && length < sizeof text ? text : "(unset)");
        return TRUE;
    }
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    switch (LOWORD(wParam)) {
    case IDOK: {
        int length = GetWindowTextLengthA(GetDlgItem(dialog, kEditField));
        bool checked = IsDlgButtonChecked(dialog, kOverwriteCheck) == BST_CHECKED;
        Finish(dialog, 100 + 10 * length + (checked ? 1 : 0));
        return TRUE;
    }
    case IDCANCEL:
        Finish(dialog, IDCANCEL);
        return TRUE;
    case kDisabledButton:
        Finish(dialog, kDisabledButton);
        return TRUE;
    case kBoxesButton:
        Finish(dialog, RunBoxes(dialog));
        return TRUE;
    }
    return FALSE;
}

const char* InputName(UINT message) {
    switch (message) {
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_CHAR: return "WM_CHAR";
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_LBUTTONDBLCLK: return "WM_LBUTTONDBLCLK";
    case WM_RBUTTONDOWN: return "WM_RBUTTONDOWN";
    case WM_RBUTTONUP: return "WM_RBUTTONUP";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_NCLBUTTONDOWN: return "WM_NCLBUTTONDOWN";
    }
    return nullptr;
}

// Keyboard and mouse input for the dialog or its items is logged in item 107
// instead of being delivered: "WM_KEYUP 106 0x41 r1 p1 t1" (item id, 0 for
// the dialog; wParam; repeat count, previous-state and transition bits) or
// "WM_LBUTTONDOWN 1 0x1 at 3,4"; entries are joined by "; ".
bool LogInput(HWND dialog, const MSG& message) {
    const char* name = InputName(message.message);
    if (name == nullptr || (message.hwnd != dialog && GetParent(message.hwnd) != dialog)) {
        return false;
    }
    int id = message.hwnd == dialog ? 0 : GetDlgCtrlID(message.hwnd);
    char entry[96];
    bool isKey = message.message == WM_KEYDOWN || message.message == WM_KEYUP || message.message == WM_CHAR;
    DWORD data = static_cast<DWORD>(message.lParam);
    if (isKey) {
        std::snprintf(entry, sizeof entry, "%s %d 0x%x r%u p%u t%u", name, id, static_cast<unsigned>(message.wParam),
                      static_cast<unsigned>(data & 0xFFFF), static_cast<unsigned>((data >> 30) & 1),
                      static_cast<unsigned>(data >> 31));
    } else {
        std::snprintf(entry, sizeof entry, "%s %d 0x%x at %d,%d", name, id, static_cast<unsigned>(message.wParam),
                      static_cast<short>(LOWORD(data)), static_cast<short>(HIWORD(data)));
    }
    HWND log = GetDlgItem(dialog, kInputLog);
    std::string text(static_cast<size_t>(GetWindowTextLengthA(log)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(log, &text[0], static_cast<int>(text.size()))));
    text += text.empty() ? "" : "; ";
    text += entry;
    SetWindowTextA(log, text.c_str());
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR tail, int) {
    if (std::strncmp(tail, "-exit ", 6) == 0) {
        return std::atoi(tail + 6);
    }
    if (std::strncmp(tail, "-box-first", 10) == 0) {
        MessageBoxA(nullptr, "Starting.", kTitle, MB_OK);
    }
    TemplateWriter writer;
    HWND dialog = CreateDialogIndirectParamA(instance, BuildTemplate(writer), nullptr, DialogProc,
                                             reinterpret_cast<LPARAM>(tail));
    if (dialog == nullptr) {
        return 1;
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (LogInput(dialog, message) || IsDialogMessageA(dialog, &message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return static_cast<int>(message.wParam);
}
