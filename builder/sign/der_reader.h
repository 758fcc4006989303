// DER as the signature report reads it: every element is a tag, a length and
// that many bytes of contents. A length is one byte below 0x80, or 0x80 plus
// the count (1 to 4) of big-endian bytes that follow; the indefinite form is
// not DER. Each element is checked against the bytes that hold it: a child
// never reaches past its parent's contents.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : uint8_t {
    DER_INTEGER = 0x02,
    DER_BIT_STRING = 0x03,
    DER_OCTET_STRING = 0x04,
    DER_OID = 0x06,
    DER_SEQUENCE = 0x30,
    DER_SET = 0x31,
    DER_CONTEXT_0 = 0xA0,  // constructed, [0]
    DER_CONTEXT_1 = 0xA1,  // constructed, [1]
};

struct DerElement {
    uint8_t tag = 0;
    const uint8_t* data = nullptr;  // the contents
    size_t size = 0;
    const uint8_t* whole = nullptr;  // tag, length and contents
    size_t wholeSize = 0;
};

// Reads one element from [at, end) and moves at past it; false, with at
// unchanged, when it does not fit.
bool ReadDerElement(const uint8_t*& at, const uint8_t* end, DerElement& out);

// Whether two elements are the same bytes, tag and length included.
bool SameDer(const DerElement& a, const DerElement& b);

// An element's children, read in turn.
class DerChildren {
public:
    explicit DerChildren(const DerElement& parent) : at_(parent.data), end_(parent.data + parent.size) {}
    // The next child when it fits and has this tag.
    bool Take(uint8_t tag, DerElement& out) { return ReadDerElement(at_, end_, out) && out.tag == tag; }
    // The next child whatever its tag.
    bool Any(DerElement& out) { return ReadDerElement(at_, end_, out); }
    // The next child only when it has this tag; otherwise nothing is read.
    bool TakeIf(uint8_t tag, DerElement& out);

private:
    const uint8_t* at_;
    const uint8_t* end_;
};
