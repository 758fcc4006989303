// libFuzzer: any bytes as the .zip SOURCE of `build`: the ZIP source reader,
// the name rule, and the archive written anew into a package or a spanned
// set, for a code page, SOURCE_DATE_EPOCH and span size chosen by the input.
// A refused build must leave nothing behind.
//
//   scripts/fuzz fuzz_zip_source 600
#include <unistd.h>

#include <filesystem>

#include "builder/base/errors.h"
#include "builder/base/progress_line.h"
#include "builder/commands/package_writer.h"
#include "builder_fuzz.h"

using namespace builder_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& run = NewScratch();
    WriteFile(run + "/source.zip", data, size);
    uint32_t choice = Choice(data, size);
    BuildOptions options;
    options.source = run + "/source.zip";
    options.output = run + "/SETUP.EXE";
    options.stub = FuzzStubPath();
    options.quiet = true;
    options.codePage = ChosenCodePage(choice);
    if (choice & 0x10000) options.sourceDateEpoch = 315532800 + (choice >> 17) * 7;
    if (choice & 0x20000) {
        // Disk 1 holds the 8 KiB stub part and a little; the others 4 to 8 KiB.
        options.spanSize = 9 * 1024 + (choice >> 20) % 4096;
        options.spanDir = run + "/set";
        if (choice & 0x40000) options.flags |= SFX_ALL_VOLUMES_EXE;
    }
    ProgressLine progress(false);
    try {
        BuildPackage(options, progress);
    } catch (const Refusal&) {
        for (const auto& left : std::filesystem::directory_iterator(run)) {
            std::string name = left.path().filename();
            bool emptySet = name == "set" && std::filesystem::is_empty(left.path());
            if (name != "source.zip" && !emptySet) Fault("fuzz_zip_source", "a refused build left " + name + " behind");
        }
    }
    return 0;
}
