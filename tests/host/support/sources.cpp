/*
 * Makes the sources that test packages are built from: the sample folder itself, and ZIP archives
 * of it made with the external zip tool in various ways. Most of these write folder/source.zip, so
 * a later call in the same folder replaces an earlier one. SampleFiles and StdinFiles list entry
 * names with the files they came from, so archive contents can be compared with the originals.
 */
#include "support/sources.h"

#include <gtest/gtest.h>

#include "support/tools.h"

namespace {

std::string ZipOfSample(const std::string& folder, const std::vector<std::string>& options) {
    std::string zip = folder + "/source.zip";
    std::vector<std::string> args{"zip", "-q", "-r"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(zip);
    args.push_back(".");
    // Running zip inside the sample folder on "." keeps the entry names relative to it.
    RunResult made = RunProgram(args, VELLOX_SAMPLE);
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return zip;
}

std::string ShellMade(const std::string& zip, const std::string& command) {
    RunResult made = Shell(command);
    EXPECT_EQ(made.exitCode, 0) << command << ": " << made.err;
    return zip;
}

}  // namespace

// The folder argument is ignored; the sample is used in place.
std::string SampleFolder(const std::string&) { return VELLOX_SAMPLE; }
std::string ZipStored(const std::string& folder) { return ZipOfSample(folder, {"-0"}); }
std::string ZipBest(const std::string& folder) { return ZipOfSample(folder, {"-9"}); }
std::string ZipForcedZip64(const std::string& folder) { return ZipOfSample(folder, {"-fz"}); }
std::string ZipEncrypted(const std::string& folder) { return ZipOfSample(folder, {"-P", kZipPassword}); }

std::string ZipToPipe(const std::string& folder) {
    std::string zip = folder + "/source.zip";
    // Piping through cat hands zip a pipe rather than a seekable file to write to.
    return ShellMade(zip, "cd '" VELLOX_SAMPLE "' && zip -q -r - . | cat > '" + zip + "'");
}

std::string ZipFromStdin(const std::string& folder) {
    std::string zip = folder + "/source.zip";
    // The two dashes archive stdin and write to stdout. The entry comes out named "-", which is
    // what StdinFiles expects.
    return ShellMade(zip, "zip -q - - < '" VELLOX_SAMPLE "/readme.txt' | cat > '" + zip + "'");
}

std::string ZipWithDataInFront(const std::string& folder) {
    std::string zip = ZipOfSample(folder, {"-9"});
    std::string shifted = folder + "/shifted.zip";
    // Prepends 1000 bytes of repeated "front\n" lines to an archive made at best compression.
    return ShellMade(shifted, "{ yes front | head -c 1000; cat '" + zip + "'; } > '" + shifted + "'");
}

std::string ZipWithComment(const std::string& folder) {
    std::string zip = folder + "/source.zip";
    // With -z, zip reads the archive comment from stdin.
    return ShellMade(zip, "cd '" VELLOX_SAMPLE "' && printf %s \"" + std::string(kZipComment) + "\" | zip -q -r -z '" + zip + "' .");
}

ExpectedFiles SampleFiles() {
    ExpectedFiles files;
    for (const std::string& name : ListFilesBelow(VELLOX_SAMPLE)) files.push_back({name, std::string(VELLOX_SAMPLE) + "/" + name});
    return files;
}

ExpectedFiles StdinFiles() { return {{"-", VELLOX_SAMPLE "/readme.txt"}}; }
