// The certificate table holds WIN_CERTIFICATE records: a 32-bit length, a
// 16-bit revision, a 16-bit type (2: PKCS#7 SignedData) and the DER data.
// Within SignedData the first SignerInfo names its certificate by issuer and
// serial number; that certificate's subject is the signer. Only the DER
// needed for that is walked: every element is a tag, a length and contents,
// all checked against the bytes that hold them.
#include "builder/sign/signature_report.h"

#include <string.h>

#include "builder/base/little_endian.h"
#include "builder/sign/der_reader.h"

namespace {

enum { PKCS_SIGNED_DATA = 2 };

std::string AttributeName(const DerElement& oid) {
    // 2.5.4.x: the X.520 attribute types; 1.2.840.113549.1.9.1: e-mail.
    static const uint8_t kEmail[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};
    if (oid.size == 3 && oid.data[0] == 0x55 && oid.data[1] == 0x04) {
        switch (oid.data[2]) {
        case 3: return "CN";
        case 6: return "C";
        case 7: return "L";
        case 8: return "ST";
        case 10: return "O";
        case 11: return "OU";
        }
    }
    if (oid.size == sizeof kEmail && memcmp(oid.data, kEmail, sizeof kEmail) == 0) return "emailAddress";
    std::string dotted;
    for (size_t i = 0; i < oid.size; ++i) dotted += (i ? "." : "") + std::to_string(oid.data[i]);
    return "OID(" + dotted + ")";
}

// A Name as "CN=..., O=...": every attribute of every set, in order.
std::string DescribeName(const DerElement& name) {
    std::string out;
    DerChildren sets(name);
    DerElement set;
    while (sets.Take(DER_SET, set)) {
        DerChildren attributes(set);
        DerElement attribute;
        while (attributes.Take(DER_SEQUENCE, attribute)) {
            DerChildren parts(attribute);
            DerElement oid, value;
            if (!parts.Take(DER_OID, oid) || !parts.Any(value)) return out + (out.empty() ? "" : ", ") + "(unreadable)";
            std::string text;
            for (size_t i = 0; i < value.size; ++i) {
                uint8_t c = value.data[i];
                text += (c >= 0x20 && c != 0x7F) ? char(c) : '?';
            }
            out += (out.empty() ? "" : ", ") + AttributeName(oid) + "=" + text;
        }
    }
    return out;
}

SignatureSummary Unreadable(const std::string& why) {
    SignatureSummary summary;
    summary.why = why;
    return summary;
}

}  // namespace

SignatureSummary ReadSignature(const std::vector<uint8_t>& table) {
    if (table.size() < WIN_CERTIFICATE_HEADER) return Unreadable("the certificate table is cut short");
    uint32_t length = GetLe32(&table[0]);
    if (length < WIN_CERTIFICATE_HEADER || length > table.size()) return Unreadable("its WIN_CERTIFICATE length is wrong");
    if (GetLe16(&table[6]) != PKCS_SIGNED_DATA) return Unreadable("it is not a PKCS#7 signature");

    const uint8_t* at = &table[WIN_CERTIFICATE_HEADER];
    DerElement contentInfo, oid, explicitContent, signedData, ignored, certificates, signerInfos, signerInfo;
    if (!ReadDerElement(at, &table[0] + length, contentInfo) || contentInfo.tag != DER_SEQUENCE) {
        return Unreadable("its PKCS#7 data is not DER");
    }
    DerChildren content(contentInfo);
    if (!content.Take(DER_OID, oid) || !content.Take(DER_CONTEXT_0, explicitContent)) {
        return Unreadable("its PKCS#7 data is not SignedData");
    }
    DerChildren inner(explicitContent);
    if (!inner.Take(DER_SEQUENCE, signedData)) return Unreadable("its PKCS#7 data is not SignedData");
    DerChildren fields(signedData);
    // version, digest algorithms, the signed content; then the certificates.
    if (!fields.Take(DER_INTEGER, ignored) || !fields.Take(DER_SET, ignored) || !fields.Take(DER_SEQUENCE, ignored) ||
        !fields.TakeIf(DER_CONTEXT_0, certificates)) {
        return Unreadable("its SignedData holds no certificates");
    }
    // Past the optional CRLs ([1]), the last field is the set of SignerInfos.
    DerElement field;
    while (fields.Any(field)) {
        if (field.tag == DER_SET) signerInfos = field;
    }
    DerChildren signers(signerInfos);
    DerElement version, issuerAndSerial, issuer, serial;
    if (!signers.Take(DER_SEQUENCE, signerInfo)) return Unreadable("its SignedData holds no signer");
    DerChildren signerFields(signerInfo);
    if (!signerFields.Take(DER_INTEGER, version) || !signerFields.Take(DER_SEQUENCE, issuerAndSerial)) {
        return Unreadable("its signer is not named by issuer and serial number");
    }
    DerChildren issuerFields(issuerAndSerial);
    if (!issuerFields.Take(DER_SEQUENCE, issuer) || !issuerFields.Take(DER_INTEGER, serial)) {
        return Unreadable("its signer is not named by issuer and serial number");
    }

    DerChildren certificateList(certificates);
    DerElement certificate;
    while (certificateList.Take(DER_SEQUENCE, certificate)) {
        DerElement tbs, certificateVersion, certificateSerial, algorithm, certificateIssuer, validity, subject;
        DerChildren tbsOuter(certificate);
        if (!tbsOuter.Take(DER_SEQUENCE, tbs)) continue;
        DerChildren tbsFields(tbs);
        tbsFields.TakeIf(DER_CONTEXT_0, certificateVersion);
        if (!tbsFields.Take(DER_INTEGER, certificateSerial) || !tbsFields.Take(DER_SEQUENCE, algorithm) ||
            !tbsFields.Take(DER_SEQUENCE, certificateIssuer) || !tbsFields.Take(DER_SEQUENCE, validity) ||
            !tbsFields.Take(DER_SEQUENCE, subject)) {
            continue;
        }
        if (SameDer(certificateSerial, serial) && SameDer(certificateIssuer, issuer)) {
            SignatureSummary summary;
            summary.readable = true;
            summary.signer = DescribeName(subject);
            return summary;
        }
    }
    return Unreadable("the signer's certificate is not among its certificates");
}
