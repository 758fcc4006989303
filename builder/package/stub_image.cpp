/*
 * Loads the extractor stub from a given path or from beside or under the running program, then
 * refuses anything that is not a plain, unsigned, uncompleted stub. The checks run in order: size
 * cap, PE parse, exactly one header magic, header inside both the file and a section's file data,
 * zero completion marker, no certificate, and every section's data present. The result carries the
 * bytes, the parsed image and the header's offset.
 */
#include "builder/package/stub_image.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>

#include "builder/base/errors.h"
#include "builder/base/file_io.h"
#include "builder/package/package_header.h"

namespace {

// The cap is checked before the whole file is read into memory.
enum : uint64_t { STUB_MAX_SIZE = 64 << 20 };

const char kDefaultStub[] = "stub32.exe";

std::string DefaultStubPath() {
    char self[PATH_MAX];
    // readlink adds no terminator, so n gives the length; a result filling the buffer may be cut
    // and is refused.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self);
    if (n <= 0 || size_t(n) >= sizeof self) throw Refusal("cannot find the folder of vellox-sfx; give --stub FILE");
    std::string path(self, size_t(n));
    // The folder keeps its trailing slash.
    std::string folder = path.substr(0, path.rfind('/') + 1);
    std::string beside = folder + kDefaultStub;
    std::string installed = folder + VELLOX_STUB_DIR "/" + kDefaultStub;
    for (const std::string& candidate : {beside, installed}) {
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    throw Refusal("no " + std::string(kDefaultStub) + " in " + beside + " or " + installed + "; give --stub FILE");
}

}  // namespace

StubImage ReadStubImage(const std::string& path) {
    std::string name = path.empty() ? DefaultStubPath() : path;
    InputFile file(name);
    if (file.Size() > STUB_MAX_SIZE) throw Refusal(name + " is too large to be the extractor stub");
    StubImage stub;
    stub.bytes = file.ReadUpTo(0, size_t(file.Size()));
    try {
        stub.image = ReadPeImage(stub.bytes.data(), stub.bytes.size());
    } catch (const Refusal& e) {
        throw Refusal(name + ": " + e.what());
    }

    // A limit of 2 separates one match from several.
    std::vector<size_t> magic = FindHeaderMagic(stub.bytes.data(), stub.bytes.size(), 2);
    if (magic.empty()) throw Refusal(name + " holds no package header: not an extractor stub");
    if (magic.size() > 1) throw Refusal(name + " holds the package header's magic more than once");
    stub.headerAt = magic[0];
    // A section may claim more bytes than the file holds: the header must lie in both.
    bool inFile = stub.headerAt + sizeof(SfxHeader) <= stub.bytes.size();
    bool inSection = std::any_of(stub.image.sections.begin(), stub.image.sections.end(), [&](const PeSection& s) {
        return stub.headerAt >= s.rawOffset && stub.headerAt + sizeof(SfxHeader) <= uint64_t(s.rawOffset) + s.rawSize;
    });
    if (!inFile || !inSection) throw Refusal(name + ": the package header does not lie in the stub's data");
    // A nonzero marker is what MakeStubPart sets when it completes a package.
    if (ReadSfxHeader(&stub.bytes[stub.headerAt]).completeMarker != 0) {
        throw Refusal(name + " is already a package; give the extractor stub itself");
    }
    if (stub.image.certificateSize != 0) throw Refusal(name + " is signed; sign the package after building it instead");

    for (const PeSection& s : stub.image.sections) {
        if (uint64_t(s.rawOffset) + s.rawSize > stub.bytes.size()) throw Refusal(name + " is cut short");
    }
    return stub;
}
