// The sources that packages are built from in the tests, made at test time.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Each returns the path of the source it made inside folder.
std::string SampleFolder(const std::string& folder);
std::string ZipStored(const std::string& folder);
std::string ZipBest(const std::string& folder);
std::string ZipToPipe(const std::string& folder);
std::string ZipFromStdin(const std::string& folder);
std::string ZipForcedZip64(const std::string& folder);
std::string ZipWithDataInFront(const std::string& folder);
std::string ZipEncrypted(const std::string& folder);
std::string ZipWithComment(const std::string& folder);

const char kZipPassword[] = "zip pass";
const char kZipComment[] = "the archive's own comment";

// What an archive of the sample holds: entry name and the file it came from.
using ExpectedFiles = std::vector<std::pair<std::string, std::string>>;
ExpectedFiles SampleFiles();
ExpectedFiles StdinFiles();
