// Real-world entry names through the builder and the real program, under the
// code page Wine takes from this program's locale (CTest runs it under 1252
// and under 932). For each name the builder either refuses it with its
// reason, or the package it builds passes the check and extracts whole, with
// the names expected in that code page: no accepted name ends a run with an
// error.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"

namespace dialog_test {
namespace {

using driver::MessageBoxWindow;
using driver::Program;

// One stored name and what becomes of it under each code page.
struct Outcome {
    std::string refusal;             // part of the builder's reason; "" when it builds
    std::vector<std::string> files;  // the unzip-to folder afterwards, folders ending in "\"
};

struct NameCase {
    const char* label;
    std::string name;  // as stored; "/" separates
    bool fromZip;      // bsdtar zips the name as given; otherwise a folder source
    Outcome cp1252, cp932;
};

Outcome Files(std::vector<std::string> files) { return {"", std::move(files)}; }
Outcome Refused(const std::string& reason) { return {reason, {}}; }

const char kDevice[] = "is a reserved device name on Windows; rename it";
const char kBroken[] = "begins a double-byte character in code page 932, but no second byte follows";

// \x95\x5c is a kanji and \x83\x5c a katakana in 932, both with a backslash
// as the second byte; in 1252 they are a bullet or a florin and a separator.
const NameCase kCases[] = {
    {"bsdtar's ./ names", "./a.txt", true, Files({"a.txt"}), Files({"a.txt"})},
    {"a doubled slash", "a//b", true, Files({"a\\", "a\\b"}), Files({"a\\", "a\\b"})},
    {"a device name with an extension", "aux.c", false, Refused("AUX " + std::string(kDevice)),
     Refused("AUX " + std::string(kDevice))},
    {"a device name as a folder", "CON/x.txt", false, Refused("CON " + std::string(kDevice)),
     Refused("CON " + std::string(kDevice))},
    {"a trailing dot", "notes.", false, Refused("'notes.' ends in a dot"), Refused("'notes.' ends in a dot")},
    {"a question mark", "a?b.txt", false, Refused("'?' cannot appear in a Windows file name"),
     Refused("'?' cannot appear in a Windows file name")},
    {"a kanji ending in 0x5C", "\x95\x5c.txt", false, Files({"\x95\\", "\x95\\.txt"}), Files({"\x95\x5c.txt"})},
    {"a katakana folder", "\x83\x5c\x83\x74\x83\x67/readme.txt", false,
     Files({"\x83\\", "\x83\\\x83t\x83g\\", "\x83\\\x83t\x83g\\readme.txt"}),
     Files({"\x83\x5c\x83\x74\x83\x67\\", "\x83\x5c\x83\x74\x83\x67\\readme.txt"})},
    {"a file whose last byte is 0x5C", "\x96\xda\x8e\x9f\x95\x5c", false, Refused("a folder entry that holds data"),
     Files({"\x96\xda\x8e\x9f\x95\x5c"})},
    {"0x5C inside a component", "a\x95\x5c" "b.txt", false, Files({"a\x95\\", "a\x95\\b.txt"}),
     Files({"a\x95\x5c" "b.txt"})},
    {"kana", "\x82\xa9\x82\xc8.txt", false, Files({"\x82\xa9\x82\xc8.txt"}), Files({"\x82\xa9\x82\xc8.txt"})},
    {"a lone lead byte at the end", "CON\x81", false, Files({"CON\x81"}), Refused(kBroken)},
    {"a lone lead byte before a slash", "a\x81/b", false, Files({"a\x81\\", "a\x81\\b"}), Refused(kBroken)},
};

// The name's bytes as a printf format: octal escapes for every byte.
std::string PrintfFormat(const std::string& name) {
    std::string format;
    for (unsigned char c : name) {
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\%03o", c);
        format += escaped;
    }
    return format;
}

class EntryNameTable : public PackageTest {
protected:
    // The source on the host, the name's bytes as they are; returns its Unix path.
    std::string MakeNameSource(const NameCase& c) const {
        std::string folder = driver::UnixPath(scratch_) + "/src";
        std::string make = "mkdir -p " + driver::ShellQuote(folder) + " && cd " + driver::ShellQuote(folder) +
                           " && printf ok > ok.txt && p=$(printf '" + PrintfFormat(c.name) +
                           "') && mkdir -p \"$(dirname \"$p\")\" && printf data > \"$p\"";
        if (c.fromZip) make += " && bsdtar -a -cf ../src.zip \"$p\" ok.txt";
        driver::HostResult made = driver::RunHost(make);
        EXPECT_EQ(made.exitCode, 0) << made.output;
        return c.fromZip ? driver::UnixPath(scratch_) + "/src.zip" : folder;
    }

    // Runs the package unattended into out; the text of the box that ended
    // it, or "" when it ended by itself.
    std::string RunUnattended(const std::string& package) const {
        Program program(package, driver::StartOptions("-auto " + out_));
        for (int wait = 0; wait < 200 && !program.HasEnded(); ++wait) Sleep(50);
        if (program.HasEnded()) return "";
        MessageBoxWindow box = program.WaitForMessageBox();
        box.Press(IDOK);
        program.WaitForExit();
        return box.text.empty() ? "(a box without text)" : box.text;
    }
};

TEST_F(EntryNameTable, BuilderRefusesOrPackageExtractsWhole) {
    const UINT codePage = GetACP();
    ASSERT_TRUE(codePage == 1252 || codePage == 932) << codePage;
    const std::string page = std::to_string(codePage);
    for (const NameCase& c : kCases) {
        SCOPED_TRACE(std::string(c.label) + " under " + page);
        const Outcome& expected = codePage == 932 ? c.cp932 : c.cp1252;
        std::string source = MakeNameSource(c);
        std::string package = driver::UnixPath(scratch_) + "/names.exe";
        driver::HostResult built = driver::BuildPackage({"-q", "--codepage", page, "-o", package, source});
        if (!expected.refusal.empty()) {
            EXPECT_EQ(built.exitCode, 1) << built.output;
            EXPECT_NE(built.output.find(expected.refusal), std::string::npos) << built.output;
            EXPECT_EQ(GetFileAttributesA(Scratch("names.exe").c_str()), INVALID_FILE_ATTRIBUTES);
        } else {
            ASSERT_EQ(built.exitCode, 0) << built.output;
            driver::HostResult checked = driver::RunHost(driver::ShellQuote(driver::BuilderPath()) + " check --codepage " +
                                                         page + " " + driver::ShellQuote(package));
            EXPECT_EQ(checked.exitCode, 0) << checked.output;
            EXPECT_EQ(RunUnattended(Scratch("names.exe")), "");
            std::vector<std::string> files = expected.files;
            files.push_back("ok.txt");
            std::sort(files.begin(), files.end());
            EXPECT_EQ(engine_test::ListTree(out_), files);
        }
        driver::RunHost("rm -rf " + driver::ShellQuote(driver::UnixPath(scratch_)) + "/*");
    }
}

}  // namespace
}  // namespace dialog_test
