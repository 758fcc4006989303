// Not a test: times the engine in-process on a package of 100 MB of deflated
// files, beside unzip on the same package, and beside a bare loop of the
// queue polls that the run makes (one per 2048 bytes written), which under
// Wine cost more than on Windows.
//   engine_bench.exe [megabytes]
#include <windows.h>

#include <cstdio>
#include <string>

#include "extract/state.h"
#include "harness/abort_guard.h"
#include "startup/header.h"
#include "startup/package.h"
#include "startup/state.h"
#include "tests/common/engine_fixture.h"
#include "tests/common/package_file.h"
#include "tests/driver/host_bridge.h"

using namespace engine_test;

namespace {

// Seconds on the performance counter's clock; only the difference between two calls is used.
double Now() {
    LARGE_INTEGER count;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Files of 2 MiB: three of text-like bytes for each one of noise.
size_t MakeSources(const std::string& folder, size_t megabytes) {
    // An existing folder is kept; its files are overwritten.
    CreateDirectoryA(folder.c_str(), nullptr);
    const size_t fileSize = 2 * 1024 * 1024;
    size_t total = 0;
    // The xorshift state is seeded once and carried across every noise file, so each run writes
    // the same bytes.
    uint32_t state = 12345;
    // Files are added while they fit in decimal megabytes: for 100, the limit is 100,000,000
    // bytes, so 47 files of 2,097,152 bytes make 98,566,144 and a 48th would pass it. Zero or an
    // unparsable argument makes no files.
    for (size_t i = 0; total + fileSize <= megabytes * 1000 * 1000; ++i) {
        std::string content = Pattern(fileSize, static_cast<uint32_t>(i + 1));
        // Files 3, 7, 11 and so on are overwritten with noise that deflate cannot shrink.
        if (i % 4 == 3) {
            for (char& c : content) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                c = static_cast<char>(state);
            }
        }
        WriteBytes(folder + "\\file" + std::to_string(i) + ".dat", content);
        total += fileSize;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 100;
    std::string folder = driver::ScratchFolder();
    size_t total = MakeSources(folder + "\\src", megabytes);
    std::string package = folder + "\\bench.exe";
    driver::HostResult built = driver::BuildPackage(
        {"-o", driver::UnixPath(package), driver::UnixPath(folder + "\\src")}, 600000);
    if (built.exitCode != 0) {
        std::printf("build failed: %s\n", built.output.c_str());
        return 1;
    }
    std::printf("package: %zu bytes of files, %zu bytes of package\n", total, ReadBytes(package).size());

    // The header is read once and copied back each round because ResetEngine clears the engine's
    // globals.
    SfxHeader header = PackageFile(package).Header();
    for (int round = 0; round < 3; ++round) {
        ResetEngine();
        sfxHeader = header;
        lstrcpynA(packagePath, package.c_str(), PATH_BUFFER_SIZE);
        // A nonzero result means InitPackage reached an abort point, and the bench stops.
        if (RunUnderAbortPoint([] { InitPackage(); }) != 0) return 1;
        std::string out = folder + "\\ours";
        // Removing the output makes every round create its files anew.
        RemoveTree(out);
        double start = Now();
        int code = RunEngine(out, 1);
        double seconds = Now() - start;
        std::printf("engine, in-process: code %d, %.2f s, %.1f MB/s\n", code, seconds, total / seconds / 1e6);

        std::string unzipped = driver::ShellQuote(driver::UnixPath(folder) + "/unzip");
        // The start stamp is taken after the rm and the end stamp after unzip, so the shell's
        // start-up and the removal are not timed.
        driver::HostResult timed = driver::RunHost(
            "rm -rf " + unzipped + " && s=$(date +%s.%N) && unzip -qo " +
                driver::ShellQuote(driver::UnixPath(package)) + " -d " + unzipped +
                "; e=$(date +%s.%N); echo \"$s $e\"",
            600000);
        double from = 0;
        double to = 0;
        // The search for the newline starts before the trailing one, so it finds the start of the
        // last line. With a single line it finds nothing, and npos plus one is 0, the whole
        // output.
        std::sscanf(timed.output.c_str() + timed.output.rfind('\n', timed.output.size() - 2) + 1, "%lf %lf",
                    &from, &to);
        std::printf("unzip -qo, on the host: %.2f s, %.1f MB/s\n", to - from, total / (to - from) / 1e6);
    }

    MSG message;
    // One poll per 2048 bytes: 98,566,144 bytes give 48,128 polls.
    size_t polls = total / 2048;
    double start = Now();
    for (size_t i = 0; i < polls; ++i) PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    std::printf("%zu empty queue polls alone: %.2f s\n", polls, Now() - start);
    ResetEngine();
    return 0;
}
