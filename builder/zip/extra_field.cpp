/*
 * Walks an extra field one record at a time. Each record's length comes from bytes 2 and 3 of its
 * 4-byte header, and the walk stops at the first record that would run past the end, so a visitor
 * never sees a cut-off record. FindExtraRecord stops at the first record with the id and copies
 * its data without the header. WithoutExtraRecords copies every other whole record, then any
 * leftover tail bytes unchanged.
 */
#include "builder/zip/extra_field.h"

#include "builder/base/little_endian.h"

namespace {

enum { EXTRA_RECORD_HEADER = 4 };

// Calls visit(start, size) for every whole record; returns where the whole records end.
template <typename Visit>
size_t ForEachRecord(const std::vector<uint8_t>& extra, Visit visit) {
    size_t at = 0;
    // The test is written as a difference so it cannot wrap, because at never passes extra.size();
    // for example, 3 bytes left fails against the 4-byte header.
    while (extra.size() - at >= EXTRA_RECORD_HEADER) {
        size_t size = EXTRA_RECORD_HEADER + GetLe16(&extra[at + 2]);
        if (size > extra.size() - at) break;
        if (!visit(at, size)) break;
        at += size;
    }
    return at;
}

}  // namespace

bool FindExtraRecord(const std::vector<uint8_t>& extra, uint16_t id, std::vector<uint8_t>* data) {
    bool found = false;
    ForEachRecord(extra, [&](size_t at, size_t size) {
        if (GetLe16(&extra[at]) != id) return true;
        data->assign(extra.begin() + long(at + EXTRA_RECORD_HEADER), extra.begin() + long(at + size));
        found = true;
        return false;
    });
    return found;
}

std::vector<uint8_t> WithoutExtraRecords(const std::vector<uint8_t>& extra, uint16_t id) {
    std::vector<uint8_t> kept;
    size_t end = ForEachRecord(extra, [&](size_t at, size_t size) {
        if (GetLe16(&extra[at]) != id) kept.insert(kept.end(), extra.begin() + long(at), extra.begin() + long(at + size));
        return true;
    });
    kept.insert(kept.end(), extra.begin() + long(end), extra.end());
    return kept;
}
