/*
 * Reads DER elements checked against the bytes that hold them: ReadDerElement decodes one tag and
 * length and moves the cursor only on success, and DerChildren walks a parent's contents with it,
 * with TakeIf reading through a local copy of the cursor so that a wrong tag leaves the position
 * where it was.
 */
#include "builder/sign/der_reader.h"

#include <string.h>

bool ReadDerElement(const uint8_t*& at, const uint8_t* end, DerElement& out) {
    const uint8_t* p = at;
    if (end - p < 2) return false;
    uint8_t tag = p[0];
    size_t length = p[1];
    p += 2;
    if (length & 0x80) {
        size_t bytes = length & 0x7F;
        // A zero count or one above four is refused; for example 0x82 0x01 0x00 gives a length of
        // 256.
        if (bytes == 0 || bytes > 4 || size_t(end - p) < bytes) return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = length << 8 | *p++;
    }
    if (size_t(end - p) < length) return false;
    out.tag = tag;
    out.data = p;
    out.size = length;
    out.whole = at;
    out.wholeSize = size_t(p - at) + length;
    at = p + length;
    return true;
}

bool SameDer(const DerElement& a, const DerElement& b) {
    return a.wholeSize == b.wholeSize && memcmp(a.whole, b.whole, a.wholeSize) == 0;
}

bool DerChildren::TakeIf(uint8_t tag, DerElement& out) {
    const uint8_t* at = at_;
    DerElement element;
    if (!ReadDerElement(at, end_, element) || element.tag != tag) return false;
    out = element;
    at_ = at;
    return true;
}
