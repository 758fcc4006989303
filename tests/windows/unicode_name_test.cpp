// Names in any script, stored as UTF-8, through the builder and the real
// program under the code page Wine takes from this program's locale (CTest
// runs it under 1252 and under 932): every file is created under its exact
// name with its content and time, whichever tool zipped it, and an existing
// file is asked about and replaced.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"

namespace dialog_test {
namespace {

using driver::MessageBoxWindow;
using driver::Program;

// UTF-8 names, "/" separating: Latin accents, Cyrillic, CJK, an emoji outside
// the BMP, kanji whose code page 932 bytes end in 0x5C (表, ソ, 能) though
// their UTF-8 has none, mixed scripts in folders, a full-width colon.
const char* const kNames[] = {
    "Caf\u00e9 \u00dcber.txt",
    "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440.txt",
    "\u65e5\u672c\u8a9e.txt",
    "\U0001F600 smile.txt",
    "\u8868\u30bd\u30d5\u30c8\u80fd/readme.txt",
    "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \u65e5\u672c \u00dcn\u00ef/\u03a9mega \u8868.txt",
    "a\uff1ab.txt",
    "ok.txt",
};

// How each tool zips the source folder, from inside it.
struct Zipper {
    const char* label;
    const char* command;  // empty: the builder takes the folder itself
};
const Zipper kZippers[] = {
    {"folder source", ""},
    {"Info-ZIP zip", "zip -q -r -X ../src.zip ."},
    {"7-Zip with -mcu=on", "7z a -tzip -mcu=on ../src.zip . >/dev/null"},
    {"bsdtar", "bsdtar -a -cf ../src.zip ."},
};

// Every file with its size and modification second, every folder with "/".
const char kListing[] =
    " && find . -mindepth 1 \\( -type d -printf '%P/\\n' \\) -o \\( -type f -printf '%P|%s|%T@\\n' \\)"
    " | sed 's/\\.[0-9]*$//' | LC_ALL=C sort";

std::wstring Wide(const std::string& utf8) {
    wchar_t wide[MAX_PATH];
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, MAX_PATH);
    return length > 0 ? std::wstring(wide) : std::wstring();
}

// A UTF-8 name as the program shows it: in the ANSI code page.
std::string Shown(const std::string& utf8) {
    char shown[MAX_PATH * 2];
    WideCharToMultiByte(CP_ACP, 0, Wide(utf8).c_str(), -1, shown, sizeof shown, nullptr, nullptr);
    return shown;
}

class UnicodeNames : public PackageTest {
protected:
    std::string Unix(const std::string& windowsPath) const { return driver::ShellQuote(driver::UnixPath(windowsPath)); }

    // The source tree in scratch\src, every file with its own content and an
    // even-second time (what an MS-DOS time holds); returns what to build from.
    std::string MakeTree(const Zipper& zipper) const {
        std::string make = "mkdir -p " + Unix(Scratch("src")) + " && cd " + Unix(Scratch("src"));
        for (const char* name : kNames) {
            std::string quoted = driver::ShellQuote(name);
            make += " && mkdir -p \"$(dirname " + quoted + ")\" && printf '%s' " + quoted + " > " + quoted +
                    " && touch -d '2021-03-04 05:06:08' " + quoted;
        }
        if (zipper.command[0] != '\0') make += std::string(" && ") + zipper.command;
        driver::HostResult made = driver::RunHost(make);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return driver::UnixPath(Scratch(zipper.command[0] != '\0' ? "src.zip" : "src"));
    }

    std::string Listing(const std::string& folder) const {
        driver::HostResult listed = driver::RunHost("cd " + Unix(folder) + kListing);
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        return listed.output;
    }

    // Runs the package unattended into out, answering its boxes in order;
    // the texts of the boxes.
    std::vector<std::string> Run(const std::string& package, const std::vector<int>& answers) const {
        Program program(package, driver::StartOptions("-auto " + out_));
        driver::BoxAnswerer answerer(answers, program.Id());
        program.WaitForExit();
        std::vector<std::string> texts;
        for (const MessageBoxWindow& box : answerer.Finish()) texts.push_back(box.text);
        return texts;
    }
};

TEST_F(UnicodeNames, EveryToolsNamesAreCreatedExactlyAndReplacedAfterTheQuestion) {
    const std::string page = std::to_string(GetACP());
    for (const Zipper& zipper : kZippers) {
        SCOPED_TRACE(std::string(zipper.label) + " under " + page);
        std::string source = MakeTree(zipper);
        std::string package = driver::UnixPath(Scratch("names.exe"));
        driver::HostResult built = driver::BuildPackage({"-q", "--codepage", page, "-o", package, source});
        ASSERT_EQ(built.exitCode, 0) << built.output;
        EXPECT_EQ(built.output, "");  // no warning about any of these names
        driver::HostResult checked = driver::RunHost(driver::ShellQuote(driver::BuilderPath()) + " check --codepage " +
                                                     page + " " + driver::ShellQuote(package));
        EXPECT_EQ(checked.exitCode, 0) << checked.output;

        EXPECT_EQ(Run(Scratch("names.exe"), {}), std::vector<std::string>{});
        const std::string expected = Listing(Scratch("src"));
        EXPECT_EQ(Listing(out_), expected);

        // Changed since: the question names it as the code page shows it, and
        // Yes brings back the entry's content and time.
        const std::string changed = "\u65e5\u672c\u8a9e.txt";
        driver::RunHost("printf changed > " + Unix(out_) + "/" + driver::ShellQuote(changed));
        std::vector<std::string> boxes = Run(Scratch("names.exe"), std::vector<int>(std::size(kNames), IDYES));
        std::string question = "File " + Shown(out_ + "\\" + changed) + " already exists.  Overwrite file?";
        EXPECT_NE(std::find(boxes.begin(), boxes.end(), question), boxes.end()) << question;
        EXPECT_EQ(Listing(out_), expected);
        driver::HostResult same = driver::RunHost("diff -r " + Unix(Scratch("src")) + " " + Unix(out_));
        EXPECT_EQ(same.exitCode, 0) << same.output;
        driver::RunHost("rm -rf " + driver::ShellQuote(driver::UnixPath(scratch_)) + "/*");
    }
}

// The 260-character limit of a target path is counted in UTF-16 units, not in
// the bytes the name takes in UTF-8 or in the code page: in a folder of 200
// characters, a name of 49 CJK-heavy characters (over 260 bytes in either
// form) is created, and one that makes the path 261 characters long is not,
// with the message that names it.
TEST_F(UnicodeNames, TheLengthLimitCountsCharacters) {
    std::string kanji;
    for (int i = 0; i < 55; ++i) kanji += "\u8868";
    const std::string fits = "a" + kanji.substr(0, 44 * 3) + ".txt";   // 49 characters
    const std::string tooLong = "b" + kanji + ".txt";                   // 60 characters
    ASSERT_LT(out_.size(), 190u);
    const std::string folder = out_ + "\\" + std::string(199 - out_.size(), 'p');  // 200 characters

    std::string source = Scratch("long");
    driver::HostResult made = driver::RunHost("mkdir -p " + Unix(source) + " && cd " + Unix(source) +
                                              " && printf fits > " + driver::ShellQuote(fits) +
                                              " && printf long > " + driver::ShellQuote(tooLong));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    driver::HostResult built = driver::BuildPackage(
        {"-q", "--codepage", std::to_string(GetACP()), "-o", driver::UnixPath(Scratch("long.exe")), driver::UnixPath(source)});
    ASSERT_EQ(built.exitCode, 0) << built.output;

    Program program(Scratch("long.exe"), driver::StartOptions("-auto " + folder));
    driver::BoxAnswerer answerer({IDOK}, program.Id());
    EXPECT_EQ(program.WaitForExit(), 1u);
    std::vector<MessageBoxWindow> boxes = answerer.Finish();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Text(28, Shown(tooLong)));
    EXPECT_NE(GetFileAttributesW(Wide(folder + "\\" + fits).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(Wide(folder + "\\" + tooLong).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace dialog_test
