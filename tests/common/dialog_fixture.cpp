/*
 * Gives the dialog tests built-in strings, read by unpacking the stub's resource store in this
 * process, deterministic noise, and PackageTest. PackageTest makes source folders, builds packages
 * with the host builder, unzips reference copies with host unzip and compares the trees. SetUp
 * must run first: every path helper joins onto scratch_ or out_.
 */
#include "tests/common/dialog_fixture.h"

#include <stdexcept>

#include "extract/state.h"
#include "harness/abort_guard.h"
#include "resources/resource_store.h"
#include "tests/common/engine_fixture.h"
#include "tests/driver/window_access.h"

namespace dialog_test {

const char kProgramTitle[] = "Vellox Self-Extractor";
const char kPasswordTitle[] = "Vellox Self-Extractor - Password";

namespace {

// The store is unpacked once, by the stub's own code, for the whole program.
void EnsureResourceStore() {
    // The store is unpacked at most once. The flag stays false when unpacking fails, so a later
    // call tries again.
    static bool unpacked = false;
    if (unpacked) {
        return;
    }
    // UnpackResources inflates through InflateWindow, so the window is allocated first, as
    // InitPackage does. A nonzero abort code becomes an exception.
    InflateWindow = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, INFLATE_WINDOW_ALLOCATION));
    if (RunUnderAbortPoint([] { UnpackResources(); }) != ABORT_NONE) {
        throw std::runtime_error("the resource store cannot be unpacked");
    }
    unpacked = true;
}

}  // namespace

std::string Text(int n) {
    EnsureResourceStore();
    return GetString(n);
}

// Fills the first "%s", or failing that the first "%d", with the argument text. For example,
// "Cannot open %s" with "a.txt" gives "Cannot open a.txt". A string with neither throws, so misuse
// fails the test.
std::string Text(int n, const std::string& argument) {
    std::string text = Text(n);
    size_t at = text.find("%s");
    if (at == std::string::npos) {
        at = text.find("%d");
    }
    if (at == std::string::npos) {
        throw std::runtime_error("string " + std::to_string(n) + " takes no argument");
    }
    return text.replace(at, 2, argument);
}

// Xorshift32 with shifts 13, 17 and 5, taking the top byte of each step. The "| 1" keeps the state
// from being zero, which would stay zero forever; it also makes seeds 2 and 3 give the same bytes.
std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed | 1;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// readme.txt sits at the root; docs holds a 5002-byte guide and an empty file.
const Files PackageTest::kSampleFiles = {
    {"readme.txt", "Read me first.\r\n"},
    {"docs/guide.txt", std::string(5000, 'g') + "\r\n"},
    {"docs/empty.txt", ""},
};

bool PackageTest::WaitUntilEnabled(const driver::DialogWindow& dialog, int id) {
    return driver::PollUntil(driver::kDefaultTimeout, [&] { return dialog.IsItemEnabled(id); });
}

void PackageTest::PressEnter(const driver::DialogWindow& dialog) {
    driver::PostKeyDown(dialog.Item(kFolder), VK_RETURN);
}

void PackageTest::SetUp() {
    scratch_ = driver::ScratchFolder();
    out_ = Scratch("out");
}

std::string PackageTest::MakeSource(const std::string& folder, const Files& files) const {
    std::string root = Scratch(folder);
    CreateDirectoryA(root.c_str(), nullptr);
    // Each "/"-separated prefix is created in turn. For example, "docs/guide.txt" creates
    // root\docs and then writes root\docs\guide.txt; a folder that already exists makes
    // CreateDirectoryA fail, and that failure is ignored.
    for (const auto& [name, content] : files) {
        std::string path = root;
        size_t start = 0;
        for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
            path += "\\" + name.substr(start, slash - start);
            CreateDirectoryA(path.c_str(), nullptr);
            start = slash + 1;
        }
        engine_test::WriteBytes(path + "\\" + name.substr(start), content);
    }
    return root;
}

std::string PackageTest::Build(const std::string& name, const std::vector<std::string>& options,
                               const std::string& source) const {
    std::string package = Scratch(name);
    // The builder takes Unix-style paths, while the caller gets the Windows path back.
    std::vector<std::string> arguments = {"-o", driver::UnixPath(scratch_) + "/" + name};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(driver::UnixPath(source));
    driver::HostResult built = driver::BuildPackage(arguments);
    if (built.exitCode != 0) {
        throw std::runtime_error("vellox-sfx refused " + name + ": " + built.output);
    }
    return package;
}

std::string PackageTest::EncryptedPackage(const std::string& name, const std::string& password) const {
    std::vector<engine_test::ZipEntry> entries;
    for (const auto& [entryName, content] : Files{{"alpha.txt", "alpha\r\n"}, {"beta.txt", "beta beta\r\n"}}) {
        engine_test::ZipEntry entry;
        entry.name = entryName;
        entry.content = content;
        // Flag bit 0 marks the entry encrypted. The header's check byte is the top byte of the
        // content's CRC-32, so every run builds the same headers.
        entry.flags = 1;
        entry.data = engine_test::Encrypt(content, password, engine_test::Crc32Of(content) >> 24);
        entries.push_back(entry);
    }
    std::string archive = Scratch(name + ".zip");
    engine_test::WriteBytes(archive, engine_test::Archive(entries));
    return Build(name, {"--folder", out_}, archive);
}

std::string PackageTest::UnzipReference(const std::string& package, const std::string& folder) const {
    std::string reference = Scratch(folder);
    // -o overwrites without asking and -q keeps unzip's output short, so a failure's output is
    // mostly the error.
    driver::HostResult unzipped = driver::RunHost("unzip -q -o " + driver::ShellQuote(driver::UnixPath(package)) +
                                                  " -d " + driver::ShellQuote(driver::UnixPath(scratch_) + "/" + folder));
    if (unzipped.exitCode != 0) {
        throw std::runtime_error("unzip failed on " + package + ": " + unzipped.output);
    }
    return reference;
}

void PackageTest::ExpectSameTree(const std::string& expected, const std::string& actual) const {
    std::vector<std::string> names = engine_test::ListTree(expected);
    // An empty expected tree fails at once, so a comparison of two empty trees cannot pass. Names
    // ending in a backslash are folders, compared by the listing alone.
    ASSERT_FALSE(names.empty()) << expected;
    EXPECT_EQ(engine_test::ListTree(actual), names);
    for (const std::string& name : names) {
        if (name.back() != '\\') {
            EXPECT_TRUE(engine_test::ReadBytes(actual + "\\" + name) == engine_test::ReadBytes(expected + "\\" + name))
                << name << " differs";
        }
    }
}

void ExpectBox(const driver::MessageBoxWindow& box, const std::string& text, driver::BoxIcon icon) {
    // Every box must carry the program title as its caption.
    EXPECT_EQ(box.caption, kProgramTitle);
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.icon, icon) << box.text;
}

}  // namespace dialog_test
