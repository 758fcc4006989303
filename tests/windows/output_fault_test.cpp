// Existing files replaced where the folder is spelled with doubled
// separators or refuses renames, and a damaged entry refused before anything
// is made: the real program, quiet, so that what it says arrives on standard
// error and the files can be looked at afterwards.
#include <string>
#include <vector>

#include "tests/common/dialog_fixture.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/package_file.h"

namespace dialog_test {
namespace {

using driver::Program;

const char kUtf8Name[] = "caf\xC3\xA9.txt";  // café.txt, stored as UTF-8 (bit 11)
const char kAnsiName[] = "caf\xE9.txt";      // the same name as code page 1252 spells it

class OutputFaultTest : public PackageTest {
protected:
    // Entries with these names, stored, replacing files without a question.
    std::string ReplacingPackage(const std::string& name, const std::vector<std::string>& entryNames) {
        std::vector<engine_test::ZipEntry> entries;
        for (const std::string& entryName : entryNames) {
            engine_test::ZipEntry entry;
            entry.name = entryName;
            entry.content = "new " + entryName + "\r\n";
            entry.flags = entryName == kUtf8Name ? ZIP_FLAG_UTF8_NAME : 0;
            entries.push_back(entry);
        }
        std::string archive = Scratch(name + ".zip");
        engine_test::WriteBytes(archive, engine_test::Archive(entries));
        return Build(name, {"--overwrite"}, archive);
    }

    // Each target exists with older content before the run.
    void PlaceOlderFiles(const std::vector<std::string>& shownNames) {
        engine_test::RemoveTree(out_);
        CreateDirectoryA(out_.c_str(), nullptr);
        for (const std::string& name : shownNames) engine_test::WriteBytes(Out(name), "older\r\n");
    }

    // Runs the package quiet into `folder`; its standard error's lines.
    std::vector<std::string> RunQuiet(const std::string& package, const std::string& folder, DWORD expectedExit) {
        driver::StartOptions options("-quiet \"" + folder + "\"");
        options.captureErrors = true;
        Program program(package, options);
        EXPECT_EQ(program.WaitForExit(), expectedExit);
        std::string errors = program.StandardError();
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = errors.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(errors.substr(start, end - start));
        }
        return lines;
    }
};

// The folder as a person or a script may type it, ending in a doubled
// separator: every target is named one way, and each temporary file beside
// it is made, recognised and renamed; none stays behind.
TEST_F(OutputFaultTest, FolderWithDoubledSeparatorReplacesFiles) {
    std::string package = ReplacingPackage("replace.exe", {kUtf8Name, "a.txt"});
    for (const std::string& folder : {out_ + "\\\\", out_ + "//", out_ + "\\/", out_ + "\\\\\\"}) {
        SCOPED_TRACE(folder);
        PlaceOlderFiles({kAnsiName, "a.txt"});
        std::vector<std::string> lines = RunQuiet(package, folder, 0);
        EXPECT_EQ(lines, (std::vector<std::string>{kProgramTitle, "2 file(s) unzipped successfully"}));
        EXPECT_EQ(engine_test::ListTree(out_), (std::vector<std::string>{"a.txt", kAnsiName}));
        EXPECT_EQ(engine_test::ReadBytes(Out("a.txt")), "new a.txt\r\n");
        EXPECT_EQ(engine_test::ReadBytes(Out(kAnsiName)), std::string("new ") + kUtf8Name + "\r\n");
    }
}

// Takes the append-only attribute off the folder again, whatever the test did.
struct AppendOnlyFolder {
    explicit AppendOnlyFolder(const std::string& folder) : unix(driver::UnixPath(folder)) {
        set = driver::RunHost("chattr +a " + driver::ShellQuote(unix)).exitCode == 0;
    }
    ~AppendOnlyFolder() {
        if (set) driver::RunHost("chattr -a " + driver::ShellQuote(unix));
    }
    std::string unix;
    bool set = false;
};

// A folder that takes new files but refuses renames and deletions: the
// temporary file can neither replace the target nor go, though the system
// says the deletion worked. The message names the file that stays.
TEST_F(OutputFaultTest, TemporaryFileThatCannotGoIsNamed) {
    for (const std::string& entryName : {std::string("a.txt"), std::string(kUtf8Name)}) {
        SCOPED_TRACE(entryName);
        std::string shown = entryName == kUtf8Name ? kAnsiName : entryName;
        std::string package = ReplacingPackage(shown == "a.txt" ? "ansi.exe" : "utf8.exe", {entryName});
        PlaceOlderFiles({shown});
        std::vector<std::string> lines;
        {
            AppendOnlyFolder appendOnly(out_);
            if (!appendOnly.set) GTEST_SKIP() << "chattr +a is not available here";
            lines = RunQuiet(package, out_, 1);
        }
        const std::string label = "Can't create output file: ";
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], kProgramTitle);
        ASSERT_EQ(lines[1].compare(0, label.size(), label), 0) << lines[1];
        std::string temporary = lines[1].substr(label.size());
        EXPECT_EQ(temporary.compare(0, out_.size() + 4, out_ + "\\vlx"), 0) << temporary;
        EXPECT_EQ(temporary.substr(temporary.size() - 4), ".tmp");
        EXPECT_EQ(engine_test::ReadBytes(temporary), "new " + entryName + "\r\n") << temporary;
        EXPECT_EQ(engine_test::ReadBytes(Out(shown)), "older\r\n");
    }
}

// A deflated entry whose local header says it has no data, as a streaming
// writer leaves it with the sizes in a data descriptor: the stream cannot be
// empty, so the entry is refused as damaged before its file is made.
TEST_F(OutputFaultTest, DeflatedEntryWithoutDataIsRefusedBeforeItsFile) {
    std::string package = Build("streamed.exe", {"--folder", out_},
                                MakeSource("streamed-src", {{"b.txt", std::string(3000, 'b')}}));
    PackageFile file(package);
    uint32_t local = file.Header().archiveOffset;
    ASSERT_EQ(static_cast<uint8_t>(file.At(local + ZIP_LOCAL_METHOD)), ZIP_METHOD_DEFLATED);
    file.At(local + ZIP_LOCAL_FLAGS) |= ZIP_FLAG_DESCRIPTOR;
    for (size_t field : {ZIP_LOCAL_CRC, ZIP_LOCAL_COMPRESSED_SIZE, ZIP_LOCAL_UNCOMPRESSED_SIZE}) {
        for (size_t i = 0; i < 4; ++i) file.At(local + field + i) = 0;
    }
    file.Save();
    engine_test::RemoveTree(out_);
    std::vector<std::string> lines = RunQuiet(package, out_, 1);
    EXPECT_EQ(lines, (std::vector<std::string>{kProgramTitle, Text(31)}));
    EXPECT_FALSE(engine_test::Exists(Out("b.txt")));
}

}  // namespace
}  // namespace dialog_test
