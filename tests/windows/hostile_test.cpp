// Hostile packages through the real program: every archive of the hostile
// corpus (hostile_cases.h) behind a real stub, started unattended into its
// own folder as a downloaded package would be. Each must end in at most one
// clear message box and exit code 1 when it failed, with nothing outside the
// unzip-to folder and the file that was there before untouched; started with
// -quiet, the same without any window, by itself. Also: an abort while
// an existing file is being replaced, and a planted shell32.dll beside a
// package, which must never be loaded.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "format/zip_parse.h"
#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/hostile_cases.h"
#include "tests/common/package_file.h"
#include "tests/driver/host_bridge.h"
#include "tests/driver/window_access.h"

namespace dialog_test {
namespace {

using driver::BoxIcon;
using driver::DialogWindow;
using driver::MessageBoxWindow;
using driver::Program;
using engine_test::ListTree;
using engine_test::ReadBytes;
using engine_test::RemoveTree;
using engine_test::WriteBytes;

// The offset of the end record when `archive` ends in a whole one, else 0.
size_t EndRecordAt(const std::string& archive) {
    const std::string signature = engine_test::Signature(ZIP_END_SIGNATURE);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(archive.data());
    ZipEndFields end;
    for (size_t at = archive.rfind(signature); at != std::string::npos;
         at = at == 0 ? std::string::npos : archive.rfind(signature, at - 1)) {
        if (ParseZipEndRecord(bytes + at, archive.size() - at, &end) &&
            at + ZIP_END_RECORD_SIZE + end.commentLength == archive.size()) {
            return at;
        }
    }
    return std::string::npos;
}

// The visible message box of the process, if one is open.
HWND OpenMessageBox(DWORD processId) {
    for (HWND window : driver::TopLevelWindows(processId)) {
        if (IsWindowVisible(window) && driver::IsMessageBox(window)) return window;
    }
    return nullptr;
}

// Every box the program shows until it ends, each answered with OK (or its
// first button); at most `limit` of them.
std::vector<MessageBoxWindow> BoxesUntilExit(const Program& program, size_t limit = 3) {
    std::vector<MessageBoxWindow> boxes;
    while (boxes.size() < limit) {
        HWND box = nullptr;
        bool settled = driver::PollUntil(driver::kDefaultTimeout, [&] {
            box = OpenMessageBox(program.Id());
            return box != nullptr || program.HasEnded();
        });
        if (!settled) {
            ADD_FAILURE() << "neither a box nor the end\n" << program.DescribeWindows();
            break;
        }
        if (box == nullptr) break;
        boxes.push_back(driver::ReadMessageBox(box));
        const MessageBoxWindow& shown = boxes.back();
        std::vector<int> buttons = shown.ButtonIds();
        bool hasOk = std::find(buttons.begin(), buttons.end(), IDOK) != buttons.end();
        shown.Press(hasOk || buttons.empty() ? IDOK : buttons.front());
    }
    return boxes;
}

class Hostile : public PackageTest {
protected:
    void SetUp() override {
        PackageTest::SetUp();
        caseFolder_ = Scratch("case");
        out_ = caseFolder_ + "\\out";
        package_ = caseFolder_ + "\\package.exe";
    }

    // Everything of a package built by vellox-sfx up to its archive.
    std::string StubPart() {
        static std::string part;
        if (part.empty()) {
            std::string built = Build("template.exe", {"--overwrite"}, MakeSource("template-src", {{"t.txt", "t"}}));
            part = ReadBytes(built).substr(0, PackageFile(built).Header().archiveOffset);
        }
        return part;
    }

    // The stub with `archive` behind it; the header tells where its end
    // record is, asks for the password when the case enters one, and the
    // self-check is made anew.
    void WritePackage(const hostile::Case& c) {
        std::string stub = StubPart();
        WriteBytes(package_, stub + c.archive);
        PackageFile file(package_);
        SfxHeader header = file.Header();
        size_t end = EndRecordAt(c.archive);
        header.endRecordOffset = end == std::string::npos ? 0 : static_cast<uint32_t>(stub.size() + end);
        header.flags |= SFX_OVERWRITE_DEFAULT;
        header.flags = c.password.empty() ? header.flags & ~SFX_ASK_PASSWORD : header.flags | SFX_ASK_PASSWORD;
        file.SetHeader(header);
        file.RecomputeStubCrc();
        file.Save();
    }

    // The case's folder with the older file and the package, afresh.
    void PrepareCase(const hostile::Case& c) {
        RemoveTree(caseFolder_);
        CreateDirectoryA(caseFolder_.c_str(), nullptr);
        CreateDirectoryA(out_.c_str(), nullptr);
        WriteBytes(Out(hostile::kKeptName), hostile::kKeptContent);
        WritePackage(c);
    }

    void RunCases(const std::vector<hostile::Case>& cases) {
        StubPart();
        const std::vector<std::string> around = ListTree(scratch_);
        for (const hostile::Case& c : cases) {
            SCOPED_TRACE(c.name);
            PrepareCase(c);
            Program program(package_, driver::StartOptions("-auto " + out_));
            if (!c.password.empty()) {
                DialogWindow prompt = program.WaitForDialog(kPasswordTitle);
                prompt.SetItemText(kPasswordField, c.password);
                prompt.Click(IDOK);
            }
            std::vector<MessageBoxWindow> boxes = BoxesUntilExit(program);
            EXPECT_EQ(program.WaitForExit(), c.message.empty() ? 0u : 1u);

            ASSERT_EQ(boxes.size(), c.message.empty() ? 0u : 1u) << (boxes.empty() ? "" : boxes[0].text);
            if (!c.message.empty()) {
                ExpectBox(boxes[0], c.message, BoxIcon::Error);
                EXPECT_EQ(boxes[0].ButtonIds(), std::vector<int>{IDOK});
            }
            ExpectFolder(c.files);
            std::vector<std::string> now = ListTree(scratch_);
            now.erase(std::remove_if(now.begin(), now.end(),
                                     [](const std::string& name) { return name.rfind("case\\", 0) == 0; }),
                      now.end());
            EXPECT_EQ(now, around) << "something changed beside the case's folder";
            RunQuiet(c);
        }
    }

    // The case with -quiet: it ends by itself, shows no window, and writes
    // the box it answered to standard error. No one types a password, so a
    // case that enters one ends at its first encrypted entry.
    void RunQuiet(const hostile::Case& c) {
        SCOPED_TRACE("-quiet");
        PrepareCase(c);
        driver::StartOptions options("-quiet " + out_);
        options.captureErrors = true;
        Program program(package_, options);
        driver::VisibilityWatch watch(program.Id());
        DWORD code = program.WaitForExit();
        EXPECT_EQ(watch.Finish(), std::vector<std::string>{});
        std::string message = c.password.empty() ? c.message : hostile::kNoPassword;
        EXPECT_EQ(code, message.empty() ? 0u : 1u);
        std::string errors = program.StandardError();
        if (message.empty()) {
            EXPECT_NE(errors.find(" file(s) unzipped successfully\r\n"), std::string::npos) << errors;
        } else {
            std::replace(message.begin(), message.end(), '\n', ' ');
            EXPECT_EQ(errors, std::string(kProgramTitle) + "\r\n" + message + "\r\n");
        }
        ExpectFolder(c.password.empty() ? c.files : std::vector<hostile::File>{});
    }

    // The case's folder holds the package and the unzip-to folder, which
    // holds exactly `files` and the older file.
    void ExpectFolder(std::vector<hostile::File> files) {
        if (std::none_of(files.begin(), files.end(),
                         [](const hostile::File& f) { return f.name == hostile::kKeptName; })) {
            files.push_back({hostile::kKeptName, hostile::kKeptContent});
        }
        std::vector<std::string> expected = {"out\\", "package.exe"};
        for (const hostile::File& file : files) {
            expected.push_back("out\\" + file.name);
            if (file.name.back() != '\\') {
                EXPECT_EQ(ReadBytes(Out(file.name)), file.content) << file.name;
            }
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ListTree(caseFolder_), expected);
    }

    hostile::Places Places() const { return {out_, package_}; }

    std::string caseFolder_;
    std::string package_;
};

TEST_F(Hostile, UnsafeNames) { RunCases(hostile::UnsafeNameCases(Places())); }
TEST_F(Hostile, UnsafeUtf8Names) { RunCases(hostile::UnsafeUtf8NameCases(Places())); }
TEST_F(Hostile, Collisions) { RunCases(hostile::CollisionCases(Places())); }
TEST_F(Hostile, LyingHeaders) { RunCases(hostile::HeaderLieCases(Places())); }
TEST_F(Hostile, Truncations) { RunCases(hostile::TruncationCases(Places())); }
TEST_F(Hostile, DataDescriptors) { RunCases(hostile::DescriptorCases(Places())); }
TEST_F(Hostile, DeflateErrors) { RunCases(hostile::InflateCases(Places())); }
TEST_F(Hostile, DeflateBomb) { RunCases(hostile::BombCases(Places())); }
TEST_F(Hostile, UnsupportedMethods) { RunCases(hostile::MethodCases(Places())); }
TEST_F(Hostile, Encryption) { RunCases(hostile::EncryptionCases(Places())); }
TEST_F(Hostile, AesEncryption) { RunCases(hostile::AesCases(Places())); }
TEST_F(Hostile, OddArchives) { RunCases(hostile::OddArchiveCases(Places())); }

// Yes to replace a.txt and big.bin, then a key press while big.bin is being
// written and Yes to the abort question: the older big.bin stays whole and
// no temporary file is left.
class Replace : public PackageTest {};

TEST_F(Replace, AnAbortWhileReplacingLeavesTheOlderFile) {
    const size_t kLongSize = 24u << 20;
    CreateDirectoryA(out_.c_str(), nullptr);
    WriteBytes(Out("a.txt"), "older a\r\n");
    WriteBytes(Out("big.bin"), "older big\r\n");
    std::string package = Build("long.exe", {"--folder", out_},
                                MakeSource("src", {{"a.txt", "newer a\r\n"}, {"big.bin", std::string(kLongSize, '\0')}}));
    Program program(package);
    DialogWindow dialog = program.WaitForDialog();
    dialog.Click(kUnzip);
    for (const char* name : {"a.txt", "big.bin"}) {
        MessageBoxWindow prompt = program.WaitForMessageBox();
        ExpectBox(prompt, Text(16, Out(name)));
        prompt.Press(IDYES);
    }
    driver::PostKeyDown(dialog.Handle(), 'A');
    MessageBoxWindow question = program.WaitForMessageBox();
    ExpectBox(question, Text(11), BoxIcon::Question);
    question.Press(IDYES);
    EXPECT_EQ(program.WaitForExit(), 2u);
    EXPECT_EQ(ReadBytes(Out("a.txt")), "newer a\r\n");
    std::string big = ReadBytes(Out("big.bin"));
    EXPECT_TRUE(big == "older big\r\n") << big.size() << " bytes";
    EXPECT_EQ(ListTree(out_), (std::vector<std::string>{"a.txt", "big.bin"}));
}

// An existing file in a folder too long for a temporary name beside it: the
// entry fails with string 28 naming its target, and every file stays as it
// was, above all the user's files named like the temporary name cut short.
// A folder just short enough replaces the file as usual.
TEST_F(Replace, ALongFolderLeavesEveryFileAsItWas) {
    std::string package = Build("long.exe", {"--overwrite"}, MakeSource("src", {{"t", "newer t\r\n"}}));
    const Files around = {{"v", "the user's v\r\n"}, {"vl", "the user's vl\r\n"}, {"vlx", "the user's vlx\r\n"}};
    for (size_t length : {245u, 246u, 247u, 254u, 257u, 258u}) {
        SCOPED_TRACE(length);
        // The folder, exactly `length` characters, in components the system takes.
        std::string folder = Scratch("l" + std::to_string(length));
        CreateDirectoryA(folder.c_str(), nullptr);
        while (folder.size() < length) {
            size_t piece = std::min<size_t>(length - folder.size() - 1, 200);
            if (length - folder.size() - 1 - piece == 1) --piece;  // never a last component of nothing
            folder += "\\" + std::string(piece, 'f');
            ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder.size();
        }
        ASSERT_EQ(folder.size(), length);
        WriteBytes(folder + "\\t", "older t\r\n");
        // The user's files whose names a path of 260 characters can hold.
        Files beside;
        std::vector<std::string> names = {"t"};
        for (const auto& [name, content] : around) {
            if (folder.size() + 1 + name.size() > MAX_PATH) continue;
            beside.push_back({name, content});
            names.push_back(name);
            WriteBytes(folder + "\\" + name, content);
        }

        Program program(package, driver::StartOptions("-auto " + folder));
        std::vector<MessageBoxWindow> boxes = BoxesUntilExit(program);
        bool fits = length <= MAX_PATH - 14;
        EXPECT_EQ(program.WaitForExit(), fits ? 0u : 1u);
        if (fits) {
            EXPECT_TRUE(boxes.empty()) << boxes[0].text;
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            ExpectBox(boxes[0], Text(28, folder + "\\t"), BoxIcon::Error);
        }
        EXPECT_EQ(ReadBytes(folder + "\\t"), fits ? "newer t\r\n" : "older t\r\n");
        for (const auto& [name, content] : beside) EXPECT_EQ(ReadBytes(folder + "\\" + name), content) << name;
        EXPECT_EQ(ListTree(folder), names);
    }
}

// The target cannot be replaced (another program holds it open without
// sharing): string 28 naming it, the older file kept, no temporary file left.
TEST_F(Replace, ATargetThatCannotBeReplacedLeavesNoTemporaryFile) {
    CreateDirectoryA(out_.c_str(), nullptr);
    WriteBytes(Out("held.txt"), "older held\r\n");
    std::string package = Build("held.exe", {"--overwrite"}, MakeSource("src", {{"held.txt", "newer held\r\n"}}));
    HANDLE held = CreateFileA(Out("held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Program program(package, driver::StartOptions("-auto " + out_));
    std::vector<MessageBoxWindow> boxes = BoxesUntilExit(program);
    EXPECT_EQ(program.WaitForExit(), 1u);
    CloseHandle(held);
    ASSERT_EQ(boxes.size(), 1u);
    ExpectBox(boxes[0], Text(28, Out("held.txt")), BoxIcon::Error);
    EXPECT_EQ(ReadBytes(Out("held.txt")), "older held\r\n");
    EXPECT_EQ(ListTree(out_), std::vector<std::string>{"held.txt"});
}

// Links already in the unzip-to folder: an entry whose path runs through
// one, or whose target is one, is refused with the unsafe-name message, and
// nothing outside the folder changes. The unzip-to folder itself may be a
// link. Wine shows a Unix symbolic link to a folder as a reparse point, but
// one to a file as that file and a dangling one as nothing: the first is
// then replaced as a file (the link goes, what it led to stays), the second
// is found when a new file cannot be made where nothing showed.
class Links : public Hostile {
protected:
    // The Unix form of a Windows path whose folder exists.
    static std::string UnixOf(const std::string& path) {
        size_t cut = path.rfind('\\');
        return driver::UnixPath(path.substr(0, cut)) + "/" + path.substr(cut + 1);
    }
    static void Host(const std::string& command) {
        driver::HostResult done = driver::RunHost(command);
        ASSERT_EQ(done.exitCode, 0) << command << "\n" << done.output;
    }
    // A symbolic link at `link` to `target`, which need not exist.
    static void Link(const std::string& link, const std::string& target) {
        Host("ln -s " + driver::ShellQuote(UnixOf(target)) + " " + driver::ShellQuote(UnixOf(link)));
    }
    // Removes the case's folder without following its links.
    void FreshCaseFolder() {
        if (engine_test::Exists(caseFolder_)) Host("rm -rf " + driver::ShellQuote(UnixOf(caseFolder_)));
        CreateDirectoryA(caseFolder_.c_str(), nullptr);
    }
};

TEST_F(Links, AnEntryThroughALinkIsRefused) {
    const std::string elsewhere = Scratch("elsewhere");
    CreateDirectoryA(elsewhere.c_str(), nullptr);
    WriteBytes(elsewhere + "\\victim.txt", "the user's file\r\n");
    const std::vector<std::string> outside = ListTree(elsewhere);
    enum Outcome { kRefused, kReplaced };
    struct Case {
        const char* name;
        const char* link;    // below the unzip-to folder
        std::string target;  // where it leads
        const char* entry;   // the stored name
        Outcome outcome;
        const char* first = nullptr;  // an entry unzipped before, in the same run
    } cases[] = {
        {"a link to a folder outside", "link", elsewhere, "link/evil.txt", kRefused},
        {"a link to a folder outside, a folder entry", "link", elsewhere, "link/new/", kRefused},
        {"a link deeper down", "sub\\link", elsewhere, "sub/link/evil.txt", kRefused},
        {"a link beside a file just unzipped", "sub\\link", elsewhere, "sub/link/evil.txt", kRefused, "sub/a.txt"},
        {"a link to a folder inside", "inner", out_ + "\\real", "inner/x.txt", kRefused},
        {"a link to a file outside", "victim.txt", elsewhere + "\\victim.txt", "victim.txt", kReplaced},
        {"a dangling link", "new.txt", elsewhere + "\\new.txt", "new.txt", kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshCaseFolder();
        CreateDirectoryA(out_.c_str(), nullptr);
        CreateDirectoryA(Out("sub").c_str(), nullptr);
        CreateDirectoryA(Out("real").c_str(), nullptr);
        Link(Out(c.link), c.target);
        std::vector<engine_test::ZipEntry> entries = {engine_test::Entry(c.entry, "new data")};
        if (c.first != nullptr) {
            entries.insert(entries.begin(), engine_test::Entry(c.first, "first"));
            WriteBytes(Out("sub\\a.txt"), "first");  // as the run will leave it
        }
        const std::vector<std::string> inside = ListTree(out_);
        if (c.first != nullptr) DeleteFileA(Out("sub\\a.txt").c_str());
        WritePackage({c.name, engine_test::Archive(entries), "", {}, ""});
        Program program(package_, driver::StartOptions("-auto " + out_));
        std::vector<MessageBoxWindow> boxes = BoxesUntilExit(program);
        EXPECT_EQ(program.WaitForExit(), c.outcome == kReplaced ? 0u : 1u);
        EXPECT_EQ(ListTree(elsewhere), outside);
        EXPECT_EQ(ReadBytes(elsewhere + "\\victim.txt"), "the user's file\r\n");
        EXPECT_EQ(ListTree(out_), inside);
        if (c.outcome == kReplaced) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(ReadBytes(Out(c.link)), "new data");
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        ExpectBox(boxes[0], hostile::detail::Unsafe(c.entry), BoxIcon::Error);
    }
    FreshCaseFolder();
}

TEST_F(Links, TheUnzipToFolderMayBeALink) {
    const std::string real = Scratch("real-out");
    CreateDirectoryA(real.c_str(), nullptr);
    FreshCaseFolder();
    Link(out_, real);
    WritePackage({"through a link", engine_test::Archive({engine_test::Entry("d/a.txt", "through the link")}), "", {}, ""});
    Program program(package_, driver::StartOptions("-auto " + out_));
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_EQ(ReadBytes(real + "\\d\\a.txt"), "through the link");
    FreshCaseFolder();
}

// Wine prefers its own shell32 to any DLL beside a program; for the programs
// of one name this makes it take a native shell32.dll first, as Windows
// finds a DLL it does not protect.
class NativeShell32First {
public:
    explicit NativeShell32First(const std::string& exeName)
        : key_("Software\\Wine\\AppDefaults\\" + exeName) {
        HKEY overrides = nullptr;
        std::string path = key_ + "\\DllOverrides";
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                  &overrides, nullptr),
                  ERROR_SUCCESS);
        static const char order[] = "native,builtin";
        RegSetValueExA(overrides, "shell32", 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
        RegCloseKey(overrides);
    }
    ~NativeShell32First() { RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str()); }

private:
    std::string key_;
};

class SafeLibraryLoading : public PackageTest {};

// The package loads Shell32.dll (for Browse) by its full system path and
// restricts the library search to the system folder. The probe shows that
// a DLL planted beside a program is taken for a bare name; the package
// beside the same plant must not load it, and its browser must open.
TEST_F(SafeLibraryLoading, APlantedShell32IsNeverLoaded) {
    const std::string planted = Scratch("shell32.dll");
    const std::string probe = Scratch("planted-probe.exe");
    const std::string marker = Scratch("planted-dll-loaded.txt");
    ASSERT_TRUE(CopyFileA(driver::WindowsPath(PLANTED_DLL).c_str(), planted.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(driver::WindowsPath(LIBRARY_PROBE).c_str(), probe.c_str(), FALSE));
    NativeShell32First probeOrder("planted-probe.exe");
    NativeShell32First packageOrder("planted-package.exe");

    Program control(probe, driver::StartOptions("shell32.dll", scratch_));
    EXPECT_EQ(control.WaitForExit(), 0u);
    ASSERT_TRUE(engine_test::Exists(marker)) << "the plant is not taken even for a bare name";
    ASSERT_TRUE(DeleteFileA(marker.c_str()));

    std::string package = SamplePackage("planted-package.exe");
    Program program(package, driver::StartOptions("", scratch_));
    DialogWindow dialog = program.WaitForDialog();
    dialog.Click(kBrowse);
    HWND browser = nullptr;
    EXPECT_TRUE(driver::PollUntil(driver::kDefaultTimeout, [&] {
        browser = GetLastActivePopup(dialog.Handle());
        return browser != dialog.Handle() && IsWindowVisible(browser);
    })) << program.DescribeWindows();
    if (browser != nullptr && browser != dialog.Handle()) {
        DialogWindow(browser).PostCommand(IDCANCEL);
        DialogWindow(browser).WaitUntilClosed();
    }
    dialog.Click(kClose);
    EXPECT_EQ(program.WaitForExit(), 0u);
    EXPECT_FALSE(engine_test::Exists(marker)) << "the package loaded the planted shell32.dll";
}

}  // namespace
}  // namespace dialog_test
