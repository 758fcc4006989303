// libFuzzer: any bytes as a signed package's certificate table: the DER
// reader walked over every element it finds, the signature report that
// `check` prints, and the verification of the signature (behind the fuzz
// stub, whose digest it will not match).
//
//   scripts/fuzz fuzz_signature 600
#include "builder/sign/der_reader.h"
#include "builder/base/file_io.h"
#include "builder/pe/pe_image.h"
#include "builder/sign/signature_report.h"
#include "builder/sign/signature_verify.h"
#include "builder_fuzz.h"

namespace {

enum { DEPTH_MAX = 32 };

// Every element and its children, as far as DER reads; each must lie in its parent.
void Walk(const uint8_t* at, const uint8_t* end, int depth) {
    DerElement element;
    while (depth < DEPTH_MAX && ReadDerElement(at, end, element)) {
        if (element.data < element.whole || element.data + element.size != element.whole + element.wholeSize ||
            element.whole + element.wholeSize != at || at > end) {
            builder_fuzz::Fault("fuzz_signature", "an element reaches past the bytes that hold it");
        }
        if (element.tag & 0x20) Walk(element.data, element.data + element.size, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Walk(data, data + size, 0);
    SignatureSummary summary = ReadSignature(std::vector<uint8_t>(data, data + size));
    if (summary.readable && !summary.why.empty()) {
        builder_fuzz::Fault("fuzz_signature", "a readable signature with a reason it is not");
    }
    std::vector<uint8_t> package = builder_fuzz::FuzzStub();
    PeImage image = ReadPeImage(package.data(), package.size());
    image.certificateOffset = uint32_t(package.size());
    image.certificateSize = uint32_t(size);
    package.insert(package.end(), data, data + size);
    std::string path = builder_fuzz::NewScratch() + "/signed.exe";
    builder_fuzz::WriteFile(path, package);
    InputFile file(path);
    SignatureVerdict verdict = VerifySignature(file, image, std::vector<uint8_t>(data, data + size));
    if (verdict.failures.empty()) builder_fuzz::Fault("fuzz_signature", "a signature verified over a file it was not made for");
    return 0;
}
