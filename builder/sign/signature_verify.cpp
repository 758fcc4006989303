// The digest is the one osslsigncode and Windows compute for a file whose
// sections follow each other: every byte up to the certificate table but the
// CheckSum field and the certificate table's directory entry, padded with
// zeros to a multiple of 8. The SignedData's content, SpcIndirectDataContent,
// holds that digest; the signature covers the content's value (without its
// tag and length) through the authenticated attributes. An RFC 3161 timestamp
// is an unauthenticated attribute of the signer: a SignedData of its own whose
// TSTInfo holds the digest of the signer's signature value.
#include "builder/sign/signature_verify.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <optional>

#include "builder/base/file_io.h"
#include "builder/base/little_endian.h"
#include "builder/pe/pe_image.h"
#include "builder/sign/der_reader.h"
#include "builder/sign/signature_report.h"

namespace {

enum {
    PE_CHECKSUM_SIZE = 4,
    DIGEST_CHUNK = 1 << 20,
    AUTHENTICODE_PADDING = 8,
    PAGE_HASH_PAGE_MAX = 1 << 22,  // the largest page size Windows knows
};

const char kIndirectDataOid[] = "1.3.6.1.4.1.311.2.1.4";
const char kRfc3161TimestampOid[] = "1.3.6.1.4.1.311.3.3.1";
const char kCountersignatureOid[] = "1.2.840.113549.1.9.6";

template <typename T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Pkcs7 = std::unique_ptr<PKCS7, Freer<PKCS7, PKCS7_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using MdContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using AsnObject = std::unique_ptr<ASN1_OBJECT, Freer<ASN1_OBJECT, ASN1_OBJECT_free>>;
using TstInfo = std::unique_ptr<TS_TST_INFO, Freer<TS_TST_INFO, TS_TST_INFO_free>>;
using Store = std::unique_ptr<X509_STORE, Freer<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX, X509_STORE_CTX_free>>;

std::string ObjectText(const ASN1_OBJECT* object) {
    char text[128];
    OBJ_obj2txt(text, sizeof text, object, 1);
    return text;
}

std::string NameText(const X509_NAME* name) {
    Bio bio(BIO_new(BIO_s_mem()));
    X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_ONELINE & ~XN_FLAG_SPC_EQ);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(size));
}

std::string TimeText(const ASN1_TIME* time) {
    struct tm parts = {};
    if (!ASN1_TIME_to_tm(time, &parts)) return "(unreadable time)";
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

std::string DigestName(const EVP_MD* md) {
    std::string name = EVP_MD_get0_name(md);
    // "SHA256" and "SHA2-256" both read as SHA-256.
    if (name.rfind("SHA2-", 0) == 0) return "SHA-" + name.substr(5);
    if (name.rfind("SHA", 0) == 0 && name.size() > 3 && name[3] != '-') return "SHA-" + name.substr(3);
    return name;
}

std::vector<uint8_t> Digest(const EVP_MD* md, const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(size_t(EVP_MD_get_size(md)));
    unsigned length = 0;
    EVP_Digest(data, size, out.data(), &length, md, nullptr);
    return out;
}

// The file's Authenticode digest; empty when the file cannot be read so far.
std::vector<uint8_t> FileDigest(const InputFile& file, const PeImage& image, const EVP_MD* md) {
    uint64_t checksum = PeChecksumOffset(image);
    uint64_t directory = PeDirectoryOffset(image, PE_DIRECTORY_CERTIFICATE);
    uint64_t end = image.certificateOffset;
    struct Range {
        uint64_t from, to;
    } ranges[] = {{0, checksum}, {checksum + PE_CHECKSUM_SIZE, directory}, {directory + PE_DIRECTORY_ENTRY_SIZE, end}};
    MdContext context(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context.get(), md, nullptr);
    for (const Range& range : ranges) {
        for (uint64_t at = range.from; at < range.to; at += DIGEST_CHUNK) {
            std::vector<uint8_t> chunk = file.ReadUpTo(at, size_t(std::min<uint64_t>(DIGEST_CHUNK, range.to - at)));
            if (chunk.empty()) return {};
            EVP_DigestUpdate(context.get(), chunk.data(), chunk.size());
        }
    }
    static const uint8_t zeros[AUTHENTICODE_PADDING] = {};
    if (end % AUTHENTICODE_PADDING) EVP_DigestUpdate(context.get(), zeros, AUTHENTICODE_PADDING - end % AUTHENTICODE_PADDING);
    std::vector<uint8_t> out(size_t(EVP_MD_get_size(md)));
    unsigned length = 0;
    EVP_DigestFinal_ex(context.get(), out.data(), &length);
    return out;
}

// The page hashes that SpcPeImageData may carry: a serialized object of
// their class holding a set with one (type, set { octet string }), the type
// naming the digest and the octet string a table of entries, each a 32-bit
// file offset and the digest of the page there. Empty when there are none.
struct PageHashes {
    const EVP_MD* md = nullptr;
    const uint8_t* table = nullptr;
    size_t size = 0;
};

bool SameOid(const DerElement& oid, const char* dotted) {
    const unsigned char* at = oid.whole;
    AsnObject object(d2i_ASN1_OBJECT(nullptr, &at, long(oid.wholeSize)));
    return object && ObjectText(object.get()) == dotted;
}

// False when the image data says it has page hashes but they cannot be read.
bool ReadPageHashes(const DerElement& imageData, PageHashes& out) {
    static const uint8_t kPageHashClass[] = {0xA6, 0xB5, 0x86, 0xD5, 0xB4, 0xA1, 0x24, 0x66,
                                             0xAE, 0x05, 0xA2, 0x17, 0xDA, 0x8E, 0x60, 0xD6};
    DerChildren typeAndValue(imageData);
    DerElement type, peImageData, flags, file, link, classId, serialized;
    if (!typeAndValue.Take(DER_OID, type) || !typeAndValue.Take(DER_SEQUENCE, peImageData)) return true;
    DerChildren peFields(peImageData);
    if (!peFields.Take(DER_BIT_STRING, flags) || !peFields.TakeIf(DER_CONTEXT_0, file)) return true;
    DerChildren fileLink(file);
    // Only the serialized-object form of SpcLink ([1]) carries page hashes.
    if (!fileLink.Take(DER_CONTEXT_1, link)) return true;
    DerChildren object(link);
    if (!object.Take(DER_OCTET_STRING, classId) || !object.Take(DER_OCTET_STRING, serialized)) return false;
    if (classId.size != sizeof kPageHashClass || memcmp(classId.data, kPageHashClass, sizeof kPageHashClass) != 0) return false;
    const uint8_t* at = serialized.data;
    DerElement attributes, attribute, hashType, values, table;
    if (!ReadDerElement(at, serialized.data + serialized.size, attributes) || attributes.tag != DER_SET) return false;
    DerChildren attributeList(attributes);
    if (!attributeList.Take(DER_SEQUENCE, attribute)) return false;
    DerChildren attributeFields(attribute);
    if (!attributeFields.Take(DER_OID, hashType) || !attributeFields.Take(DER_SET, values)) return false;
    DerChildren valueList(values);
    if (!valueList.Take(DER_OCTET_STRING, table)) return false;
    if (SameOid(hashType, "1.3.6.1.4.1.311.2.3.1")) out.md = EVP_sha1();
    if (SameOid(hashType, "1.3.6.1.4.1.311.2.3.2")) out.md = EVP_sha256();
    out.table = table.data;
    out.size = table.size;
    return out.md != nullptr;
}

// The page hashes of the file as a signer computes them: the headers up to
// SizeOfHeaders (without CheckSum and the certificate table's entry) as the
// first page, every page of every section's raw data, each padded with zeros
// to the page size (SectionAlignment), and an entry with no digest at the end
// of the last section. Empty when the headers do not allow the table.
std::vector<uint8_t> ComputePageHashes(const InputFile& file, const PeImage& image, const EVP_MD* md) {
    uint32_t page = image.sectionAlignment;
    size_t digestSize = size_t(EVP_MD_get_size(md));
    if (page == 0 || page > PAGE_HASH_PAGE_MAX || image.sizeOfHeaders > page) return {};
    std::vector<uint8_t> table;
    auto addEntry = [&](uint32_t offset, const std::vector<uint8_t>& bytes) {
        uint8_t le[4];
        PutLe32(le, offset);
        table.insert(table.end(), le, le + 4);
        std::vector<uint8_t> digest = Digest(md, bytes.data(), bytes.size());
        if (bytes.empty()) digest.assign(digestSize, 0);
        table.insert(table.end(), digest.begin(), digest.end());
    };
    std::vector<uint8_t> headers = file.ReadUpTo(0, image.sizeOfHeaders);
    uint64_t checksum = PeChecksumOffset(image);
    uint64_t directory = PeDirectoryOffset(image, PE_DIRECTORY_CERTIFICATE);
    if (headers.size() != image.sizeOfHeaders || directory + PE_DIRECTORY_ENTRY_SIZE > headers.size()) return {};
    headers.erase(headers.begin() + long(directory), headers.begin() + long(directory + PE_DIRECTORY_ENTRY_SIZE));
    headers.erase(headers.begin() + long(checksum), headers.begin() + long(checksum + PE_CHECKSUM_SIZE));
    headers.resize(page - PE_CHECKSUM_SIZE - PE_DIRECTORY_ENTRY_SIZE, 0);
    addEntry(0, headers);
    uint32_t lastEnd = 0;
    for (const PeSection& section : image.sections) {
        if (section.rawSize == 0) continue;
        for (uint64_t at = 0; at < section.rawSize; at += page) {
            std::vector<uint8_t> bytes = file.ReadUpTo(section.rawOffset + at, size_t(std::min<uint64_t>(page, section.rawSize - at)));
            bytes.resize(page, 0);
            addEntry(uint32_t(section.rawOffset + at), bytes);
        }
        lastEnd = section.rawOffset + section.rawSize;
    }
    addEntry(lastEnd, {});
    return table;
}

const EVP_MD* DigestOf(const DerElement& oid) {
    const unsigned char* at = oid.whole;
    AsnObject object(d2i_ASN1_OBJECT(nullptr, &at, long(oid.wholeSize)));
    return object ? EVP_get_digestbyobj(object.get()) : nullptr;
}

// What a chain's verification found beyond the signatures that hold.
struct ChainNotes {
    std::string end;                   // how the chain ends, as far as the file holds it
    std::vector<std::string> expired;  // certificates outside their life at the time judged
    std::vector<std::string> faults;
};

std::string CurrentSubject(X509_STORE_CTX* context) {
    X509* certificate = X509_STORE_CTX_get_current_cert(context);
    return certificate ? NameText(X509_get_subject_name(certificate)) : "(no certificate)";
}

// Goes on past what only the system can judge (whether the root is trusted)
// and past expiry, noting both; anything else is a fault of the signature.
int NoteChainError(int ok, X509_STORE_CTX* context) {
    if (ok) return 1;
    ChainNotes& notes = *static_cast<ChainNotes*>(X509_STORE_CTX_get_app_data(context));
    int error = X509_STORE_CTX_get_error(context);
    switch (error) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        notes.end = "a self-signed root; whether Windows trusts it is the system's to say";
        break;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        notes.end = "an issuer the package does not hold; Windows looks for it in its own store";
        break;
    case X509_V_ERR_CERT_UNTRUSTED:
        break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        notes.expired.push_back(CurrentSubject(context));
        break;
    default:
        notes.faults.push_back(CurrentSubject(context) + ": " + X509_verify_cert_error_string(error));
    }
    return 1;
}

// The chain from leaf through the certificates the signature carries, judged
// at `when`; its subjects, leaf first, and how it ends.
ChainNotes VerifyChain(X509* leaf, STACK_OF(X509) * certificates, time_t when, std::string& shown) {
    ChainNotes notes;
    Store store(X509_STORE_new());
    StoreContext context(X509_STORE_CTX_new());
    X509_STORE_set_verify_cb(store.get(), NoteChainError);
    if (!X509_STORE_CTX_init(context.get(), store.get(), leaf, certificates)) {
        notes.faults.push_back("its chain cannot be built");
        return notes;
    }
    X509_STORE_CTX_set_app_data(context.get(), &notes);
    X509_STORE_CTX_set_time(context.get(), 0, when);
    X509_verify_cert(context.get());
    STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(context.get());
    for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i) {
        shown += std::string(i ? ", issued by " : "") + NameText(X509_get_subject_name(sk_X509_value(chain, i)));
    }
    if (!notes.end.empty()) shown += "; it ends at " + notes.end;
    return notes;
}

void AddChainNotes(const ChainNotes& notes, const std::string& whose, const std::string& when, SignatureVerdict& verdict) {
    for (const std::string& fault : notes.faults) verdict.failures.push_back(whose + " chain: " + fault);
    for (const std::string& subject : notes.expired) {
        verdict.warnings.push_back(whose + " chain: " + subject + " was not valid " + when +
                                   ": Windows takes the signature for expired");
    }
}

struct Timestamp {
    std::string shown;
    std::optional<time_t> time;
};

// The RFC 3161 token on the signer: its signature, that it covers the
// signer's signature value, and its authority's chain at its own time.
Timestamp VerifyTimestamp(PKCS7_SIGNER_INFO* signer, SignatureVerdict& verdict) {
    STACK_OF(X509_ATTRIBUTE)* attributes = signer->unauth_attr;
    for (int i = 0; i < X509at_get_attr_count(attributes); ++i) {
        X509_ATTRIBUTE* attribute = X509at_get_attr(attributes, i);
        std::string oid = ObjectText(X509_ATTRIBUTE_get0_object(attribute));
        if (oid == kCountersignatureOid) {
            verdict.warnings.push_back("the timestamp is an Authenticode countersignature, which is not verified here");
            return {"an Authenticode countersignature (not RFC 3161), not verified", std::nullopt};
        }
        if (oid != kRfc3161TimestampOid) continue;
        ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, 0);
        if (value == nullptr || value->type != V_ASN1_SEQUENCE) break;
        const unsigned char* at = value->value.sequence->data;
        Pkcs7 token(d2i_PKCS7(nullptr, &at, value->value.sequence->length));
        TstInfo info(token ? PKCS7_to_TS_TST_INFO(token.get()) : nullptr);
        if (!info) {
            verdict.failures.push_back("the timestamp is not an RFC 3161 time-stamp token");
            return {"unreadable", std::nullopt};
        }
        STACK_OF(X509)* signers = PKCS7_get0_signers(token.get(), nullptr, 0);
        X509* authority = signers != nullptr && sk_X509_num(signers) > 0 ? sk_X509_value(signers, 0) : nullptr;
        sk_X509_free(signers);
        std::string name = authority ? NameText(X509_get_subject_name(authority)) : "(an authority not in the token)";
        if (PKCS7_verify(token.get(), nullptr, nullptr, nullptr, nullptr, PKCS7_NOVERIFY) != 1) {
            verdict.failures.push_back("the timestamp's signature by " + name + " does not hold");
        }
        TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
        const EVP_MD* md = EVP_get_digestbyobj(TS_MSG_IMPRINT_get_algo(imprint)->algorithm);
        ASN1_OCTET_STRING* stated = TS_MSG_IMPRINT_get_msg(imprint);
        std::vector<uint8_t> expected =
            md ? Digest(md, signer->enc_digest->data, size_t(signer->enc_digest->length)) : std::vector<uint8_t>();
        if (expected.empty() || expected.size() != size_t(stated->length) ||
            memcmp(expected.data(), stated->data, expected.size()) != 0) {
            verdict.failures.push_back("the timestamp does not cover the package's signature: it was made for another one");
        }
        const ASN1_GENERALIZEDTIME* time = TS_TST_INFO_get_time(info.get());
        struct tm parts = {};
        std::optional<time_t> seconds;
        if (ASN1_TIME_to_tm(time, &parts)) seconds = timegm(&parts);
        Timestamp timestamp{TimeText(time) + " by " + name, seconds};
        if (authority != nullptr && seconds) {
            std::string chain;
            ChainNotes notes = VerifyChain(authority, token->d.sign->cert, *seconds, chain);
            AddChainNotes(notes, "the time-stamp authority's", "at the timestamp's time", verdict);
            if (X509_check_purpose(authority, X509_PURPOSE_TIMESTAMP_SIGN, 0) != 1) {
                verdict.failures.push_back("the timestamp's signer " + name + " holds no certificate for time stamping");
            }
        }
        return timestamp;
    }
    return {"none", std::nullopt};
}

}  // namespace

SignatureVerdict VerifySignature(const InputFile& file, const PeImage& image, const std::vector<uint8_t>& table) {
    SignatureVerdict verdict;
    verdict.digest = verdict.chain = verdict.timestamp = "not verified";
    uint32_t length = table.size() >= WIN_CERTIFICATE_HEADER ? GetLe32(table.data()) : 0;
    Pkcs7 p7;
    if (length > WIN_CERTIFICATE_HEADER && length <= table.size()) {
        const unsigned char* at = table.data() + WIN_CERTIFICATE_HEADER;
        p7.reset(d2i_PKCS7(nullptr, &at, long(length - WIN_CERTIFICATE_HEADER)));
    }
    if (!p7 || !PKCS7_type_is_signed(p7.get()) || p7->d.sign->contents == nullptr ||
        ObjectText(p7->d.sign->contents->type) != kIndirectDataOid || p7->d.sign->contents->d.other == nullptr ||
        p7->d.sign->contents->d.other->type != V_ASN1_SEQUENCE) {
        verdict.failures.push_back("the signature is not an Authenticode PKCS#7 SignedData");
        return verdict;
    }
    // SpcIndirectDataContent: the PE image data, then DigestInfo.
    const ASN1_STRING* content = p7->d.sign->contents->d.other->value.sequence;
    const uint8_t* contentAt = content->data;
    DerElement indirect, imageData, digestInfo, algorithm, oid, digest;
    bool read = ReadDerElement(contentAt, content->data + content->length, indirect) && indirect.tag == DER_SEQUENCE;
    DerChildren indirectFields(indirect);
    read = read && indirectFields.Take(DER_SEQUENCE, imageData) && indirectFields.Take(DER_SEQUENCE, digestInfo);
    DerChildren digestFields(digestInfo);
    read = read && digestFields.Take(DER_SEQUENCE, algorithm) && digestFields.Take(DER_OCTET_STRING, digest);
    DerChildren algorithmFields(algorithm);
    read = read && algorithmFields.Take(DER_OID, oid);
    const EVP_MD* md = read ? DigestOf(oid) : nullptr;
    if (md == nullptr) {
        verdict.failures.push_back("the signature's digest of the file cannot be read");
        return verdict;
    }
    std::vector<uint8_t> computed = FileDigest(file, image, md);
    bool changed = computed.empty() || computed.size() != digest.size || memcmp(computed.data(), digest.data, digest.size) != 0;
    if (!changed) {
        verdict.digest = DigestName(md) + " matches the file";
    } else {
        verdict.digest = DigestName(md) + " does not match the file";
        verdict.failures.push_back("the package was changed after signing: its Authenticode digest no longer matches "
                                   "the signed one");
    }

    PageHashes pages;
    if (!ReadPageHashes(imageData, pages)) {
        verdict.failures.push_back("the signature's page hashes cannot be read");
    } else if (pages.md != nullptr) {
        std::vector<uint8_t> computed = ComputePageHashes(file, image, pages.md);
        bool match = computed.size() == pages.size && memcmp(computed.data(), pages.table, pages.size) == 0;
        verdict.digest += std::string("; page hashes (") + DigestName(pages.md) + (match ? ") match" : ") do not match");
        // A change the whole file's digest shows is said once.
        if (!match && !changed) {
            verdict.failures.push_back("the package was changed after signing: its page hashes no longer match the signed ones");
        }
    }

    // The signature over the content, through the authenticated attributes;
    // the chain is judged below, where what only Windows can judge is told apart.
    // The content reaches PKCS7_verify behind a null filter: given a memory
    // BIO itself, it copies it into one of its own, which it does not free
    // when the SignedData is malformed.
    Bio data(BIO_push(BIO_new(BIO_f_null()), BIO_new_mem_buf(indirect.data, int(indirect.size))));
    if (PKCS7_verify(p7.get(), nullptr, nullptr, data.get(), nullptr, PKCS7_NOVERIFY) != 1) {
        verdict.failures.push_back("the signature over the signed digest does not hold");
    }
    STACK_OF(PKCS7_SIGNER_INFO)* signerInfos = PKCS7_get_signer_info(p7.get());
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_num(signerInfos) > 0 ? sk_PKCS7_SIGNER_INFO_value(signerInfos, 0) : nullptr;
    X509* certificate = signer ? X509_find_by_issuer_and_serial(p7->d.sign->cert, signer->issuer_and_serial->issuer,
                                                                signer->issuer_and_serial->serial)
                               : nullptr;
    if (certificate == nullptr) {
        verdict.failures.push_back("the signer's certificate is not among the signature's certificates");
        return verdict;
    }
    Timestamp timestamp = VerifyTimestamp(signer, verdict);
    verdict.timestamp = timestamp.shown;
    verdict.chain.clear();
    ChainNotes notes = VerifyChain(certificate, p7->d.sign->cert, timestamp.time.value_or(time(nullptr)), verdict.chain);
    AddChainNotes(notes, "the signer's", timestamp.time ? "at the timestamp's time" : "now, and no timestamp shows it was when signed",
                  verdict);
    return verdict;
}
