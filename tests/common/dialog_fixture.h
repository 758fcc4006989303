// Packages built by vellox-sfx from small source folders, run as real
// programs under Wine and driven through their dialogs with the UI driver.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/driver/host_bridge.h"
#include "tests/driver/ui_driver.h"

namespace dialog_test {

// The caption of every message box of the program.
extern const char kProgramTitle[];
// The caption of the password prompt.
extern const char kPasswordTitle[];

// Dialog item ids, as a person finds them in the window.
enum Item {
    kUnzip = IDOK,
    kClose = IDCANCEL,
    kPrompt = 101,
    kOverwrite = 102,
    kUnusedLabel = 103,
    kHelp = 104,
    kFolder = 106,
    kStatus = 109,
    kUnusedCheck = 111,
    kAbout = 112,
    kRunArchiver = 113,
    kBrowse = 115,
    kMeter = 201,
    kPasswordField = 402,
};

// Built-in string N as the program shows it, read from the stub's own store.
std::string Text(int n);
// String N with one "%s" or "%d" filled in.
std::string Text(int n, const std::string& argument);

// Deterministic bytes that deflate cannot shrink, so a package stores them.
std::string Noise(size_t size, uint32_t seed);

using Files = std::vector<std::pair<std::string, std::string>>;  // name, content

// A test with its own scratch folder; "out" in it is the usual unzip-to folder.
class PackageTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::string Scratch(const std::string& name) const { return scratch_ + "\\" + name; }
    std::string Out(const std::string& name = "") const {
        return name.empty() ? out_ : out_ + "\\" + name;
    }

    // A source folder in the scratch folder holding `files` ("/" separates).
    std::string MakeSource(const std::string& folder, const Files& files) const;
    // vellox-sfx build -o <scratch>\<name> <options> <source>; the package's
    // Windows path. A refusal ends the test.
    std::string Build(const std::string& name, const std::vector<std::string>& options,
                      const std::string& source) const;
    // What `unzip` makes of the package, in a folder of its own.
    std::string UnzipReference(const std::string& package, const std::string& folder) const;
    // Same names, same bytes.
    void ExpectSameTree(const std::string& expected, const std::string& actual) const;

    // A package of three small files in a folder and the folder entry.
    std::string SamplePackage(const std::string& name, const std::vector<std::string>& options = {}) const {
        return Build(name, options, MakeSource("src", kSampleFiles));
    }
    static const Files kSampleFiles;

    // Two stored entries, alpha.txt and beta.txt, encrypted with `password`
    // and fixed encryption headers, so that a wrong password fails the header
    // check the same way on every run; unzipped to "out".
    std::string EncryptedPackage(const std::string& name, const std::string& password) const;

    static bool WaitUntilEnabled(const driver::DialogWindow& dialog, int id);
    // Enter in the folder field: the dialog manager gives it to the default button.
    static void PressEnter(const driver::DialogWindow& dialog);

    std::string scratch_;
    std::string out_;
};

// What a person sees of a message box: its caption, text and icon.
void ExpectBox(const driver::MessageBoxWindow& box, const std::string& text,
               driver::BoxIcon icon = driver::BoxIcon::None);

}  // namespace dialog_test
