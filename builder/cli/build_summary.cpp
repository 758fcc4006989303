/*
 * Prints the build summary as aligned label and value lines through Report. Counts and flags come
 * from the BuildSummary; the sizes of the written files come from the file system after they are
 * written. The lines for a program to run, the folder, elevation and signing appear only when the
 * summary holds something for them.
 */
#include "builder/cli/build_summary.h"

#include <stdio.h>
#include <sys/stat.h>

#include "builder/base/check_report.h"
#include "builder/base/errors.h"
#include "builder/base/file_io.h"
#include "builder/package/package_header.h"
#include "format/run_after.h"

namespace {

std::string Bytes(uint64_t n) { return std::to_string(n) + " bytes"; }

// The written files are measured with stat, so the package size reflects what reached the disk. A
// file that cannot be stat-ed turns the summary into a Refusal.
uint64_t FileSize(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) throw Refusal(SystemError("cannot read", path));
    return uint64_t(st.st_size);
}

}  // namespace

void PrintBuildSummary(const BuildSummary& summary, std::ostream& out) {
    Report report(out);
    report.Line("files", std::to_string(summary.files));
    report.Line("folders", std::to_string(summary.folders));
    report.Line("original size", Bytes(summary.originalSize));
    report.Line("compressed size", Bytes(summary.compressedSize));
    // The ratio is skipped for an empty source, which avoids dividing by zero. 300 compressed
    // bytes of 1000 original print as 30.0%.
    if (summary.originalSize > 0) {
        char ratio[32];
        snprintf(ratio, sizeof ratio, "%.1f%%", 100.0 * double(summary.compressedSize) / double(summary.originalSize));
        report.Line("ratio", std::string(ratio) + " (compressed of original)");
    }
    uint64_t total = 0;
    for (const std::string& path : summary.written) total += FileSize(path);
    report.Line("package size", Bytes(total));
    report.Line("flags", DescribeFlags(summary.flags));
    if (!summary.encryption.empty()) report.Line("encryption", summary.encryption);
    report.Line("code page", std::to_string(summary.codePage) + " (texts, and how the names are read)");
    if (summary.run) {
        report.Line("run", ShownCommand(*summary.run));
        if (!summary.run->quietArguments.empty()) report.Line("run with -quiet", ShownCommand(*summary.run, true));
        report.Line("temp folder", (summary.run->options & RUN_TEMP_FOLDER) ? "yes (a new folder under the user's temporary folder, deleted after the run)" : "no");
    }
    // Shown for a package that runs a program, or for a folder that starts with a known folder.
    // The quotes mark where the text begins and ends.
    if (summary.run || (summary.flags & SFX_KNOWN_FOLDER)) report.Line("folder", "\"" + summary.folder + "\"");
    if (summary.run || summary.elevated) report.Line("elevation", summary.elevated ? "requireAdministrator" : "asInvoker");
    if (!summary.signer.empty()) {
        report.Line("signed by", summary.signer);
        report.Line("timestamp", summary.timestamp);
    }
    // More than one written file, or the spanned flag, labels every file as a volume, so even a
    // spanned set with a single disk lists its file as a volume.
    bool spanned = summary.written.size() > 1 || (summary.flags & SFX_SPANNED);
    for (const std::string& path : summary.written) {
        report.Line(spanned ? "volume" : "package", path + " (" + Bytes(FileSize(path)) + ")");
    }
}
