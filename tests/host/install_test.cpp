// The default stub: found relative to the builder's own file, whether it was
// installed and the prefix moved, runs in the build tree, or lies beside its
// stubs; nothing but --stub elsewhere.
#include <gtest/gtest.h>

#include "support/tools.h"

namespace {

// Builds the sample with no --stub and checks the package; the check names
// the stub's kind.
void BuildWithDefaultStub(const std::string& builder, const std::string& folder) {
    std::string package = folder + "/package.exe";
    RunResult built = RunProgram({builder, "build", "-q", "-o", package, VELLOX_SAMPLE});
    ASSERT_EQ(built.exitCode, 0) << built.err;
    RunResult checked = Sfx({"check", package});
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("image               PE32 (i386)"), std::string::npos) << checked.out;
}

TEST(Install, MovedPrefixStillFindsStub32) {
    std::string folder = TestFolder();
    RunResult installed = RunProgram({"cmake", "--install", VELLOX_BUILD_DIR, "--prefix", folder + "/prefix"});
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    ASSERT_EQ(RunProgram({"mv", folder + "/prefix", folder + "/moved"}).exitCode, 0);
    for (const char* file : {"bin/vellox-sfx", "share/vellox/stub32.exe", "share/vellox/stub64.exe"}) {
        EXPECT_TRUE(Exists(folder + "/moved/" + file)) << file;
    }
    EXPECT_EQ(ReadBytes(folder + "/moved/share/vellox/stub32.exe"), ReadBytes(VELLOX_STUB32));
    BuildWithDefaultStub(folder + "/moved/bin/vellox-sfx", folder);
}

TEST(Install, BuildTreeBuilderFindsStub32) { BuildWithDefaultStub(VELLOX_SFX, TestFolder()); }

TEST(Install, StubBesideTheBuilderComesFirst) {
    std::string folder = TestFolder();
    RunResult copied = Shell("mkdir -p '" + folder + "/dist' && cp '" VELLOX_SFX "' '" VELLOX_STUB32 "' '" + folder + "/dist/'");
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    BuildWithDefaultStub(folder + "/dist/vellox-sfx", folder);
}

TEST(Install, BuilderWithoutStubAsksForOne) {
    std::string folder = TestFolder();
    ASSERT_EQ(RunProgram({"cp", VELLOX_SFX, folder + "/vellox-sfx"}).exitCode, 0);
    RunResult built = RunProgram({folder + "/vellox-sfx", "build", "-o", folder + "/package.exe", VELLOX_SAMPLE});
    EXPECT_EQ(built.exitCode, 1);
    EXPECT_NE(built.err.find("no stub32.exe in " + folder + "/stub32.exe or " + folder + "/../share/vellox/stub32.exe; give --stub FILE"),
              std::string::npos)
        << built.err;
    EXPECT_FALSE(Exists(folder + "/package.exe"));
}

}  // namespace
