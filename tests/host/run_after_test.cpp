// Packages that install: --run, --temp, --elevate and known folders, as the
// builder takes or refuses them and as check and the summary show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "format/run_after.h"
#include "support/tools.h"
#include "support/zip_fixture.h"
#include "tests/common/zip_records.h"

namespace {

// A folder source with a program, a script, a text and a program in a
// subfolder.
std::string InstallSource(const std::string& folder) {
    std::string source = folder + "/dist";
    // The empty name makes dist itself and "/tools" its subfolder; -p lets the calls succeed when
    // the folders already exist.
    for (const char* name : {"", "/tools"}) RunProgram({"mkdir", "-p", source + name});
    for (const char* name : {"setup.exe", "install.bat", "readme.txt", "tools/Helper.EXE", "pkg.msi"}) {
        // Each file holds its own name as text. Helper.EXE keeps upper case so that a lookup with
        // another spelling can be seen to resolve to it.
        std::ofstream(source + "/" + name) << name;
    }
    return source;
}

// Every package goes to folder/package.exe, and the source folder is the last argument, after the
// caller's options.
RunResult Build(const std::string& folder, std::vector<std::string> options) {
    std::vector<std::string> args{"build", "--stub", VELLOX_STUB64, "-o", folder + "/package.exe"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(InstallSource(folder));
    return Sfx(args);
}

// One refused build: the options that cause it and how the refusal must look.
struct RunRefusal {
    const char* name;
    std::vector<std::string> options;
    int exitCode;
    const char* reason;
};

// Lets gtest print a failing case by its name.
void PrintTo(const RunRefusal& c, std::ostream* out) { *out << c.name; }

// Each row gives the test's name, the build options, the exit code it expects and a part of the
// one-line message. Parts may stop short, as "not a file entry of " does before the source path.
// INSTALL.CMD is not in the source, yet its refusal is about cmd.exe, so the extension is judged
// before the entry is looked up, and without regard to case. In LeavesTheFolder, "tools\..\"
// returns to the top and the second ".." goes above it. ArgumentsTooLong puts 1025 bytes after
// "setup.exe ", one past the 1024 limit.
const RunRefusal kRefusals[] = {
    {"NotAnEntry", {"--run", "missing.exe"}, 1, "--run: 'missing.exe' is not a file entry of "},
    {"FolderIsNotAFile", {"--run", "tools"}, 1, "--run: 'tools' is neither a .exe nor a .msi"},
    {"BatchFile", {"--run", "install.bat /quiet"}, 1,
     "--run: 'install.bat' would run through cmd.exe, whose quoting cannot be made safe; run a .exe or .msi"},
    {"CommandFile", {"--run", "INSTALL.CMD"}, 1, "would run through cmd.exe"},
    {"NotAProgram", {"--run", "readme.txt"}, 1, "--run: 'readme.txt' is neither a .exe nor a .msi"},
    {"LeavesTheFolder", {"--run", "tools\\..\\..\\setup.exe"}, 1, "'..' would lead out of the unzip-to folder"},
    {"DeviceName", {"--run", "con.exe"}, 1, "CON is a reserved device name on Windows"},
    {"LineBreak", {"--run", "setup.exe /a\n/b"}, 2, "--run: the command line holds a NUL or a line break"},
    {"NoProgram", {"--run", "\"\" /S"}, 2, "--run names no program"},
    {"ArgumentsTooLong", {"--run", "setup.exe " + std::string(1025, 'a')}, 1,
     "--run: the arguments take 1025 bytes; the extractor keeps at most 1024"},
    {"QuietArgumentsTooLong", {"--folder", "C:\\x", "--run", "setup.exe", "--quiet-args", std::string(1025, 'a')}, 1,
     "--quiet-args takes 1025 bytes; the extractor keeps at most 1024"},
    {"QuietArgumentsWithoutRun", {"--quiet-args", "/S"}, 2, "--quiet-args goes with --run"},
    {"TempWithAFolder", {"--temp", "--folder", "C:\\x", "--run", "setup.exe"}, 2,
     "--temp unzips into a folder of its own; --folder names another: give one of them"},
    {"TempWithoutRun", {"--temp"}, 2, "--temp goes with --run"},
    {"RunOnASpannedSet", {"--run", "setup.exe", "--span", "1m", "--span-dir", "set"}, 2,
     "--run makes one package file, not a spanned set"},
    {"KnownFolderRunOn", {"--folder", "%Temp%x"}, 2,
     "--folder: %Temp% is followed by 'x'; a known folder is followed by a backslash or nothing"},
    {"UnknownFolderName", {"--folder", "%WinDir%\\Tool"}, 2, "--folder: %WinDir% is not a known folder; the known folders are %ProgramFiles%, "},
    {"LonePercent", {"--folder", "C:\\Tools\\100%"}, 2, "--folder: a % other than a known folder at the start is not taken"},
    {"PercentAfterAKnownFolder", {"--folder", "%AppData%\\%x%"}, 2, "a % other than a known folder at the start"},
};

class RunRefusalTest : public testing::TestWithParam<RunRefusal> {};

TEST_P(RunRefusalTest, RefusesNamingTheReasonAndWritesNothing) {
    const RunRefusal& c = GetParam();
    std::string folder = TestFolder();
    RunResult result = Build(folder, c.options);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    // A refusal is exactly one line on stderr, with no usage text or extra lines after it.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    // A refused build leaves no partial package behind.
    EXPECT_FALSE(Exists(folder + "/package.exe"));
}

// Test names come from the name field, so they must stay unique and hold only characters valid in
// identifiers.
INSTANTIATE_TEST_SUITE_P(Options, RunRefusalTest, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RunRefusal>& info) { return std::string(info.param.name); });

// The program is found as Windows finds a file and stored in the entry's own
// spelling; the arguments as written, which the program receives byte for
// byte, and under -quiet the --quiet-args text behind them.
TEST(RunAfter, CheckAndSummaryShowTheCommandLineTempModeAndElevation) {
    std::string folder = TestFolder();
    // The program is spelled "TOOLS/helper.exe", with a forward slash, other case and three spaces
    // before the arguments.
    RunResult built = Build(folder, {"--run", "TOOLS/helper.exe   /S /D=C:\\Program Files\\Trial \"x y\"", "--quiet-args",
                                     "/quiet", "--temp", "--elevate"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // The spelling resolves to the stored "tools\Helper.EXE" and is quoted. Only one space is left
    // between the program and its arguments, and the arguments keep their inner spaces and quotes.
    const std::string command = "\"<folder>\\tools\\Helper.EXE\" /S /D=C:\\Program Files\\Trial \"x y\"";
    RunResult checked = Sfx({"check", folder + "/package.exe"});
    ASSERT_EQ(checked.exitCode, 0) << checked.err;
    // The build summary and check must show the same lines.
    for (const RunResult* shown : {&built, &checked}) {
        // The -quiet line is the plain command with " /quiet" added at its end.
        for (std::string line : {"run                 " + command + "\n", "run with -quiet     " + command + " /quiet\n",
                                 std::string("elevation           requireAdministrator"), std::string("SFX_RUN_AFTER")}) {
            EXPECT_NE(shown->out.find(line), std::string::npos) << line << " not in\n" << shown->out;
        }
        EXPECT_NE(shown->out.find("temp folder         yes"), std::string::npos) << shown->out;
    }
}

TEST(RunAfter, AnMsiRunsThroughMsiexecAndAPlainPackageAsksForNoRights) {
    std::string folder = TestFolder();
    ASSERT_EQ(Build(folder, {"--folder", "C:\\Tool", "--run", "pkg.msi /qn"}).exitCode, 0);
    RunResult checked = Sfx({"check", folder + "/package.exe"});
    // An .msi is started through msiexec from the system folder, with /i and the quoted package
    // path ahead of the arguments as written.
    EXPECT_NE(checked.out.find("\"<system folder>\\msiexec.exe\" /i \"<folder>\\pkg.msi\" /qn\n"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("elevation           asInvoker"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("temp folder         no"), std::string::npos) << checked.out;
}

TEST(RunAfter, ProgramFilesWithoutElevationWarns) {
    std::string folder = TestFolder();
    RunResult built = Build(folder, {"--folder", "%ProgramFiles%\\Tool"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    EXPECT_NE(built.err.find("--folder starts with %ProgramFiles%, where only an administrator may write; give --elevate"),
              std::string::npos)
        << built.err;
    std::string elevated = TestFolder();
    // The lowercase spelling is still taken as the known folder. With --elevate nothing at all
    // goes to stderr, not even the warning.
    RunResult quiet = Build(elevated, {"--folder", "%programfiles%", "--elevate"});
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "");
}

// Without --folder the package would unzip into the user's temporary folder
// itself: it unzips into a private one instead.
TEST(RunAfter, WithoutAFolderThePackageTakesAPrivateOne) {
    std::string folder = TestFolder();
    // --temp is not given here, yet check reports a temp folder, since no --folder was named.
    RunResult built = Build(folder, {"--run", "setup.exe"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    RunResult checked = Sfx({"check", folder + "/package.exe"});
    EXPECT_NE(checked.out.find("temp folder         yes"), std::string::npos) << checked.out;
}

// Run-after records the builder never writes, which the extractor refuses as
// damaged: check refuses them too, naming the reason.
struct ForeignRecord {
    const char* name;
    // Each change edits the package bytes in place. Offsets are counted from the first byte of the
    // program name in the run-after record.
    std::function<void(std::vector<uint8_t>& bytes, size_t program)> change;  // `program`: where its name starts
    const char* reason;
};

void PrintTo(const ForeignRecord& c, std::ostream* out) { *out << c.name; }

// The record keeps a 16-bit little-endian option field 4 bytes before the name; the entry index
// sits at program - 2.
void SetOptions(std::vector<uint8_t>& b, size_t program, uint16_t options) { PutLe16(b, program - 4, options); }

const ForeignRecord kForeignRecords[] = {
    {"BatchFileWithUnknownOptions",
     [](std::vector<uint8_t>& b, size_t program) {
         // Bytes 6 to 8 of "setup.exe" are "exe", so the name becomes "setup.bat" and keeps its
         // length.
         b[program + 6] = 'b', b[program + 7] = 'a', b[program + 8] = 't';
         // 0x0100 is 256, the value the expected message reports as unknown.
         SetOptions(b, program, 0x0100);
     },
     "'setup.bat' would run through cmd.exe"},
    {"UnknownOptions", [](std::vector<uint8_t>& b, size_t program) { SetOptions(b, program, 0x0100); },
     "option bits the extractor does not know: 256"},
    {"MsiBitOnAnExe", [](std::vector<uint8_t>& b, size_t program) { SetOptions(b, program, RUN_MSI); },
     "'setup.exe' is a .exe, but the record says .msi"},
    {"InvalidUtf8", [](std::vector<uint8_t>& b, size_t program) { b[program + 1] = 0xFF; }, "is not UTF-8"},
    {"NoSuchEntry", [](std::vector<uint8_t>& b, size_t program) { PutLe16(b, program - 2, 99); },
     "'setup.exe' names entry 99, but the archive holds 6"},
    {"AnotherEntry", [](std::vector<uint8_t>& b, size_t program) { PutLe16(b, program - 2, Le16(b, program - 2) ^ 1); },
     "'setup.exe' is not the name of entry"},
};

class ForeignRecordTest : public testing::TestWithParam<ForeignRecord> {};

TEST_P(ForeignRecordTest, CheckRefusesIt) {
    std::string folder = TestFolder();
    ASSERT_EQ(Build(folder, {"--no-crc", "--folder", "C:\\Tool", "--run", "setup.exe"}).exitCode, 0);
    std::string package = folder + "/package.exe";
    std::vector<uint8_t> bytes = ReadBytes(package);
    // The search relies on the record's copy of the name ending in a NUL. The archive's own
    // headers carry names without a terminator, so they do not match.
    const std::string name = std::string("setup.exe") + '\0';
    auto found = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(found, bytes.end());
    // The offset passed on is that of the 's' in "setup.exe".
    GetParam().change(bytes, size_t(found - bytes.begin()));
    WriteBytes(package, bytes);
    RunResult checked = Sfx({"check", package});
    // check must exit with 1 and name both the record and the specific reason.
    EXPECT_EQ(checked.exitCode, 1) << checked.out;
    EXPECT_NE(checked.err.find("the run-after record: "), std::string::npos) << checked.err;
    EXPECT_NE(checked.err.find(GetParam().reason), std::string::npos) << checked.err;
}

INSTANTIATE_TEST_SUITE_P(Records, ForeignRecordTest, testing::ValuesIn(kForeignRecords),
                         [](const testing::TestParamInfo<ForeignRecord>& info) { return std::string(info.param.name); });

// A traditionally encrypted deflated entry that holds its 12-byte header and
// nothing else has no deflate stream: damaged, though it would decrypt.
TEST(RunAfter, AnEncryptedDeflatedEntryOfTwelveBytesIsDamaged) {
    std::string folder = TestFolder();
    // Encrypting an empty text yields only the encryption header, so the entry's data is those 12
    // bytes and nothing follows them.
    FixtureEntry entry = Entry("empty.txt", engine_test::Encrypt("", "pw", 0), ZIP_METHOD_DEFLATED, ZIP_FLAG_ENCRYPTED);
    entry.uncompressedSize = 0;
    entry.crc = 0;
    // Guards the premise: if the fixture ever held more than the header, the entry would have a
    // stream and the test would prove nothing.
    ASSERT_EQ(entry.data.size(), size_t(ZIP_ENCRYPTION_HEADER_SIZE));
    WriteBytes(folder + "/source.zip", MakeZip({entry}).bytes);
    std::string package = folder + "/package.exe";
    RunResult built = Sfx({"build", "--stub", VELLOX_STUB64, "-o", package, folder + "/source.zip"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    // The right password is given, so the failure comes from the missing deflate stream and not
    // from decryption.
    RunResult checked = Sfx({"check", "--password", "pw", package});
    EXPECT_EQ(checked.exitCode, 1) << checked.out;
    EXPECT_NE(checked.err.find("the deflate stream is cut short"), std::string::npos) << checked.err;
}

// A program whose manifest asks for administrator rights cannot start from a
// package without them: the builder says so, unless the package asks for
// them too. A package built with --elevate stands in for such a program.
TEST(RunAfter, AProgramThatNeedsAdministratorRightsWarnsWithoutElevate) {
    std::string folder = TestFolder();
    // Each of the two sources gets its own setup.exe, built by the tool from the sample.
    RunProgram({"mkdir", "-p", folder + "/admin", folder + "/plain"});
    for (const char* kind : {"admin", "plain"}) {
        std::vector<std::string> args{"build", "--stub", VELLOX_STUB64, "-o", folder + "/" + kind + "/setup.exe"};
        // Only the admin copy is built with --elevate, which makes its manifest ask for
        // requireAdministrator.
        if (std::string(kind) == "admin") args.push_back("--elevate");
        args.push_back(VELLOX_SAMPLE);
        ASSERT_EQ(Sfx(args).exitCode, 0);
    }
    const std::string warning = "--run: 'setup.exe' asks for administrator rights (requireAdministrator in its manifest); "
                                "Windows refuses to start it from a package that does not run with them (error 740): give --elevate";
    struct Case {
        const char* source;
        std::vector<std::string> options;
        bool warns;
    } cases[] = {
        {"admin", {}, true},
        {"admin", {"--elevate"}, false},
        {"plain", {}, false},
    };
    // Each case wraps one source's setup.exe in a new package. A warning is expected only for the
    // admin program packaged without --elevate.
    for (const Case& c : cases) {
        std::vector<std::string> args{"build", "--stub", VELLOX_STUB64, "-o", folder + "/package.exe", "--run", "setup.exe"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(folder + "/" + c.source);
        RunResult built = Sfx(args);
        ASSERT_EQ(built.exitCode, 0) << built.err;
        EXPECT_EQ(built.err.find(warning) != std::string::npos, c.warns) << c.source << "\n" << built.err;
        // All cases write the same output path, so the package is removed before the next case
        // builds.
        RunProgram({"rm", "-f", folder + "/package.exe"});
    }
}

// A package built without the new options carries none of their traces.
TEST(RunAfter, APackageWithoutThemIsUnchanged) {
    // Only --folder is given, so none of the lines or markers that the run, temp or elevate
    // options produce should show.
    std::string folder = TestFolder();
    RunResult built = Build(folder, {"--folder", "C:\\Tool"});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    for (const char* absent : {"run ", "temp folder", "elevation", "SFX_RUN_AFTER", "SFX_KNOWN_FOLDER"}) {
        EXPECT_EQ(built.out.find(absent), std::string::npos) << absent << " in\n" << built.out;
    }
}

}  // namespace
