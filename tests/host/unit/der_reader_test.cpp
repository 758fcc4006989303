// The DER walk of the signature report: one element at a time, short and
// long lengths, lengths past the end, children held inside their parent;
// then ReadSignature over a small signature made here, whole and broken.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "builder/base/little_endian.h"
#include "builder/sign/der_reader.h"
#include "builder/sign/signature_report.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One ReadDerElement case: the bytes, whether an element fits in them and, when it does, what it
// reads.
struct ElementCase {
    const char* name;
    Bytes bytes;
    bool fits;
    uint8_t tag = 0;
    size_t size = 0;       // of the contents
    size_t wholeSize = 0;  // how far the reader moves
};

// gtest prints a parameter with this, so failures show the case's name instead of its bytes.
void PrintTo(const ElementCase& c, std::ostream* out) { *out << c.name; }

// Pads a header with n filler bytes of contents, for lengths too long to write out.
Bytes WithContents(Bytes head, size_t n) {
    head.resize(head.size() + n, 0xAB);
    return head;
}

// In the long form 0x8n is followed by n length bytes, most significant first: 0x82 0x01 0x00 is
// 256, so 4 + 256 = 260 bytes in all. The refused cases cover five length bytes, a length of
// 0xFFFFFFFF with two bytes left, and the indefinite form 0x80.
const ElementCase kElements[] = {
    {"ShortLength", {0x02, 0x01, 0x05}, true, 0x02, 1, 3},
    {"EmptyContents", {0x05, 0x00}, true, 0x05, 0, 2},
    {"BytesAfterTheElementStay", {0x02, 0x01, 0x05, 0xFF, 0xFF}, true, 0x02, 1, 3},
    {"LongLengthOfOneByte", {0x04, 0x81, 0x02, 0xAA, 0xBB}, true, 0x04, 2, 5},
    {"LongLengthOfTwoBytes", WithContents({0x04, 0x82, 0x01, 0x00}, 256), true, 0x04, 256, 260},
    {"LongLengthOfFourBytes", {0x04, 0x84, 0x00, 0x00, 0x00, 0x02, 0xAA, 0xBB}, true, 0x04, 2, 8},
    {"Nothing", {}, false},
    {"OnlyATag", {0x30}, false},
    {"ContentsCutShort", {0x04, 0x03, 0x01, 0x02}, false},
    {"LongLengthCutShort", {0x04, 0x82, 0x01}, false},
    {"LongLengthPastTheEnd", WithContents({0x04, 0x82, 0x01, 0x00}, 255), false},
    {"LongLengthOfFiveBytes", {0x04, 0x85, 0x00, 0x00, 0x00, 0x00, 0x01, 0xAA}, false},
    {"LargestLongLength", {0x04, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, false},
    {"IndefiniteLength", {0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00}, false},
};

class DerElementTest : public testing::TestWithParam<ElementCase> {};

TEST_P(DerElementTest, ReadsWhatFitsAndNothingElse) {
    const ElementCase& c = GetParam();
    const uint8_t* begin = c.bytes.data();
    const uint8_t* at = begin;
    DerElement element;
    ASSERT_EQ(ReadDerElement(at, begin + c.bytes.size(), element), c.fits);
    if (!c.fits) {
        // A refused element leaves the cursor where it was.
        EXPECT_EQ(at, begin);
        return;
    }
    EXPECT_EQ(element.tag, c.tag);
    EXPECT_EQ(element.size, c.size);
    EXPECT_EQ(element.whole, begin);
    EXPECT_EQ(element.wholeSize, c.wholeSize);
    // The contents end where the element ends: for 04 81 02 AA BB, 5 - 2 puts them at the fourth
    // byte.
    EXPECT_EQ(element.data, begin + c.wholeSize - c.size);
    EXPECT_EQ(at, begin + c.wholeSize);
}

std::string ElementName(const testing::TestParamInfo<ElementCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Elements, DerElementTest, testing::ValuesIn(kElements), ElementName);

DerElement Parent(const Bytes& bytes) {
    const uint8_t* at = bytes.data();
    DerElement parent;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void.
    EXPECT_TRUE(ReadDerElement(at, bytes.data() + bytes.size(), parent));
    return parent;
}

TEST(DerChildren, AreReadInTurnUpToTheParentsEnd) {
    // A SEQUENCE of six content bytes holding INTEGER 7 and a 0x04 element holding 8.
    const Bytes bytes = {0x30, 0x06, 0x02, 0x01, 0x07, 0x04, 0x01, 0x08};
    DerChildren children(Parent(bytes));
    DerElement child;
    ASSERT_TRUE(children.Take(DER_INTEGER, child));
    EXPECT_EQ(child.data[0], 0x07);
    // A tag that does not match leaves the walk where it is, so the next Take still finds 0x04.
    EXPECT_FALSE(children.TakeIf(DER_SET, child));  // reads nothing
    ASSERT_TRUE(children.Take(0x04, child));
    EXPECT_EQ(child.data[0], 0x08);
    // Once the parent's contents are used up, Any finds nothing.
    EXPECT_FALSE(children.Any(child));
}

// The second child's length reaches past its parent into bytes that follow
// it in the buffer: the walk stops there.
TEST(DerChildren, AChildPastItsParentsEndIsNotRead) {
    // The parent holds 5 content bytes, ending at the second child's length byte, while the buffer
    // has 5 more after it.
    const Bytes bytes = {0x30, 0x05, 0x02, 0x01, 0x07, 0x04, 0x05, 0x01, 0x02, 0x03, 0x04, 0x05};
    DerChildren children(Parent(bytes));
    DerElement child;
    EXPECT_TRUE(children.Take(DER_INTEGER, child));
    EXPECT_FALSE(children.Any(child));
}

TEST(DerChildren, AParentPastTheEndIsNotRead) {
    // The SEQUENCE claims 5 content bytes but only 3 follow.
    const Bytes bytes = {0x30, 0x05, 0x02, 0x01, 0x07};
    const uint8_t* at = bytes.data();
    DerElement parent;
    EXPECT_FALSE(ReadDerElement(at, bytes.data() + bytes.size(), parent));
}

// A small signature: just the DER that the report walks.
Bytes Tlv(uint8_t tag, const Bytes& contents) {
    // Short form below 0x80, otherwise 0x82 with two length bytes, high first: 300 bytes of
    // contents give 82 01 2C.
    Bytes out{tag};
    if (contents.size() < 0x80) {
        out.push_back(uint8_t(contents.size()));
    } else {
        out.push_back(0x82);
        out.push_back(uint8_t(contents.size() >> 8));
        out.push_back(uint8_t(contents.size()));
    }
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

Bytes Join(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Text(const std::string& text) { return Tlv(0x13, Bytes(text.begin(), text.end())); }

// CN=..., O=...
Bytes Name(const std::string& common, const std::string& organisation) {
    // Each attribute sits in its own SET, common name before organisation, the order of the
    // expected signer text.
    return Tlv(DER_SEQUENCE, Join({Tlv(DER_SET, Tlv(DER_SEQUENCE, Join({Tlv(DER_OID, {0x55, 0x04, 0x03}), Text(common)}))),
                                   Tlv(DER_SET, Tlv(DER_SEQUENCE, Join({Tlv(DER_OID, {0x55, 0x04, 0x0A}), Text(organisation)})))}));
}

struct SignatureParts {
    // The serial the signer names; 8 names no certificate held here.
    uint8_t signerSerial = 7;  // the certificate's serial is 7
    bool certificates = true;
    bool signer = true;
};

// WIN_CERTIFICATE around ContentInfo { signedData, [0] SignedData }.
Bytes CertificateTable(const SignatureParts& parts) {
    // The same issuer goes into the certificate and into the signer's issuer and serial, so only
    // the serial decides whether they match.
    Bytes issuer = Name("Test CA", "Vellox");
    Bytes certificate = Tlv(DER_SEQUENCE,
                            Tlv(DER_SEQUENCE, Join({Tlv(DER_CONTEXT_0, Tlv(DER_INTEGER, {2})), Tlv(DER_INTEGER, {7}),
                                                    Tlv(DER_SEQUENCE, Tlv(DER_OID, {0x2A})), issuer,
                                                    Tlv(DER_SEQUENCE, {}), Name("Test Signer", "Vellox")})));
    Bytes signerInfo = Tlv(DER_SEQUENCE, Join({Tlv(DER_INTEGER, {1}),
                                               Tlv(DER_SEQUENCE, Join({issuer, Tlv(DER_INTEGER, {parts.signerSerial})}))}));
    // Version, empty digest algorithms, content info, then the certificates in [0] only when
    // wanted, and a set of signer infos that may be empty.
    Bytes signedData = Tlv(DER_SEQUENCE, Join({Tlv(DER_INTEGER, {1}), Tlv(DER_SET, {}), Tlv(DER_SEQUENCE, Tlv(DER_OID, {0x2A})),
                                               parts.certificates ? Tlv(DER_CONTEXT_0, certificate) : Bytes{},
                                               Tlv(DER_SET, parts.signer ? signerInfo : Bytes{})}));
    Bytes der = Tlv(DER_SEQUENCE, Join({Tlv(DER_OID, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02}),
                                        Tlv(DER_CONTEXT_0, signedData)}));
    // The WIN_CERTIFICATE length counts its 8-byte header plus the DER.
    Bytes header(8);
    PutLe32(&header[0], uint32_t(header.size() + der.size()));
    PutLe16(&header[4], 0x0200);  // revision 2.0
    PutLe16(&header[6], 2);       // PKCS#7 SignedData
    return Join({header, der});
}

TEST(ReadSignature, NamesTheSignerBySerialAndIssuer) {
    SignatureSummary summary = ReadSignature(CertificateTable({}));
    EXPECT_TRUE(summary.readable) << summary.why;
    // The subject of the certificate whose serial the signer names.
    EXPECT_EQ(summary.signer, "CN=Test Signer, O=Vellox");
}

struct SignatureCase {
    const char* name;
    SignatureParts parts;
    // Applied to the built table before it is read.
    std::function<void(Bytes&)> fault;
    const char* why;
};

void PrintTo(const SignatureCase& c, std::ostream* out) { *out << c.name; }

void NoFault(Bytes&) {}

// TableShorterThanItsHeader leaves 7 of the 8 header bytes; ContentInfoPastTheRecord makes the
// record one byte short, so the DER's last byte falls outside it; ContentInfoNotASequence changes
// the first DER byte, at offset 8.
const SignatureCase kSignatures[] = {
    {"TableShorterThanItsHeader", {}, [](Bytes& t) { t.resize(7); }, "the certificate table is cut short"},
    {"LengthBelowTheHeader", {}, [](Bytes& t) { PutLe32(&t[0], 7); }, "its WIN_CERTIFICATE length is wrong"},
    {"LengthPastTheTable", {}, [](Bytes& t) { PutLe32(&t[0], uint32_t(t.size() + 1)); },
     "its WIN_CERTIFICATE length is wrong"},
    {"NotPkcs7", {}, [](Bytes& t) { PutLe16(&t[6], 1); }, "it is not a PKCS#7 signature"},
    // ContentInfo's length reaches past the record's length.
    {"ContentInfoPastTheRecord", {}, [](Bytes& t) { PutLe32(&t[0], uint32_t(t.size() - 1)); },
     "its PKCS#7 data is not DER"},
    {"ContentInfoNotASequence", {}, [](Bytes& t) { t[8] = DER_SET; }, "its PKCS#7 data is not DER"},
    {"NoCertificates", {7, false, true}, NoFault, "its SignedData holds no certificates"},
    {"NoSigner", {7, true, false}, NoFault, "its SignedData holds no signer"},
    {"SignerCertificateMissing", {8, true, true}, NoFault, "the signer's certificate is not among its certificates"},
};

class ReadSignatureTest : public testing::TestWithParam<SignatureCase> {};

TEST_P(ReadSignatureTest, SaysWhyItCannotNameTheSigner) {
    Bytes table = CertificateTable(GetParam().parts);
    GetParam().fault(table);
    SignatureSummary summary = ReadSignature(table);
    EXPECT_FALSE(summary.readable);
    EXPECT_EQ(summary.why, GetParam().why);
}

std::string SignatureName(const testing::TestParamInfo<SignatureCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Signatures, ReadSignatureTest, testing::ValuesIn(kSignatures), SignatureName);

}  // namespace
