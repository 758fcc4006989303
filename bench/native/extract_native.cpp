// The extraction engine as the Unzip button runs it, natively: one archive
// into one folder, every file overwritten, no window. Drive Z: is the Unix
// root, as under Wine.
//   extract_native ARCHIVE FOLDER
// Prints the number of queue polls (PeekMessageA calls), files and bytes
// written; exits 0 only when the run completed.
#include <stdio.h>
#include <windows.h>

#include <string>

#include "extract/state.h"
#include "harness/engine_session.h"
#include "harness/win32/layer.h"

namespace {

std::string WindowsPath(const char* unixPath) {
    std::string path = "Z:";
    for (const char* c = unixPath; *c != '\0'; ++c) path += (*c == '/') ? '\\' : *c;
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] != '/' || argv[2][0] != '/') {
        fprintf(stderr, "usage: extract_native /ARCHIVE /FOLDER (absolute paths)\n");
        return 2;
    }
    layer::MapDrive('Z', "/");
    int opened = engine_session::OpenPackage(WindowsPath(argv[1]));
    if (opened != 0) {
        fprintf(stderr, "extract_native: the archive did not open (code %d)\n", opened);
        return 1;
    }
    int result = engine_session::RunEngine(WindowsPath(argv[2]), 1);
    for (const layer::Box& box : layer::TakeBoxes()) fprintf(stderr, "extract_native: %s\n", box.text.c_str());
    printf("polls %lld files %lu bytes %lu\n", static_cast<long long>(layer::PollCount()),
           static_cast<unsigned long>(extractState.filesExtracted),
           static_cast<unsigned long>(extractState.bytesDone));
    return result == 0 ? 0 : 1;
}
