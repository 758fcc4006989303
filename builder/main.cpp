// vellox-sfx: builds self-extracting packages from the extractor stub and a
// ZIP archive or a folder, and checks them.
#include <stdlib.h>
#include <unistd.h>

#include <iostream>

#include "builder/base/errors.h"
#include "builder/base/progress_line.h"
#include "builder/cli/build_summary.h"
#include "builder/cli/options.h"
#include "builder/commands/package_check.h"
#include "builder/commands/package_writer.h"
#include "builder/package/source_date.h"

namespace {

const char kPrefix[] = "vellox-sfx: ";

// The check writes its report to standard output. Its failures are joined with "; " into one line
// on standard error, and any failure gives EXIT_CODE_REFUSED.
int RunCheck(const CheckOptions& options) {
    std::vector<std::string> failures = CheckPackage(options, std::cout);
    if (failures.empty()) return EXIT_CODE_OK;
    std::string reasons;
    for (const std::string& why : failures) reasons += (reasons.empty() ? "" : "; ") + why;
    std::cerr << kPrefix << "check failed: " << reasons << "\n";
    return EXIT_CODE_REFUSED;
}

// An unattended package is meant to run without a person, but its start-up
// message still waits for one; the package's -quiet switch answers it.
void WarnOfStartupMessageWhenUnattended(const BuildOptions& options) {
    // Warns only for an unattended package with a start-up message. The question flag picks which
    // warning text is shown.
    if ((options.flags & SFX_UNATTENDED) == 0 || options.strings[COMMAND_STARTUP_MESSAGE].empty()) return;
    if (options.flags & SFX_STARTUP_QUESTION) {
        std::cerr << kPrefix << "warning: --auto does not answer the start-up question: the package stops for it "
                     "until a person answers (started with -quiet it is answered Yes)\n";
    } else {
        std::cerr << kPrefix << "warning: --auto does not pass the start-up message: the package stops for it "
                     "until a person presses OK (started with -quiet it is passed)\n";
    }
}

int RunBuild(BuildOptions options) {
    WarnOfStartupMessageWhenUnattended(options);
    // Set after parsing, so the environment's value replaces whatever sourceDateEpoch held.
    // options is a copy, so the caller's value is left untouched.
    options.sourceDateEpoch = ReadSourceDateEpoch(getenv("SOURCE_DATE_EPOCH"));
    // The progress line is drawn only when not quiet and standard error is a terminal, so
    // redirected output gets no progress text.
    ProgressLine progress(!options.quiet && isatty(STDERR_FILENO));
    BuildSummary summary = BuildPackage(options, progress);
    // Warnings go to standard error even under quiet; only the summary is suppressed.
    for (const std::string& warning : summary.warnings) std::cerr << kPrefix << "warning: " << warning << "\n";
    if (!options.quiet) PrintBuildSummary(summary, std::cout);
    return EXIT_CODE_OK;
}

}  // namespace

int main(int argc, char** argv) {
    // UsageError is caught before std::exception, so usage mistakes get the help hint and
    // EXIT_CODE_USAGE. Any other std::exception is printed and gives EXIT_CODE_REFUSED.
    try {
        CommandLine line = ParseCommandLine(argc, argv);
        switch (line.command) {
        case Command::Build:
            return RunBuild(line.build);
        case Command::Check:
            return RunCheck(line.check);
        case Command::ShowText:
            std::cout << line.text;
            return EXIT_CODE_OK;
        }
    } catch (const UsageError& e) {
        std::cerr << kPrefix << e.what() << " (see vellox-sfx --help)\n";
        return EXIT_CODE_USAGE;
    } catch (const std::exception& e) {
        std::cerr << kPrefix << e.what() << "\n";
        return EXIT_CODE_REFUSED;
    }
    // Reached only when the command is none of the values the switch handles.
    return EXIT_CODE_REFUSED;
}
