// Extra fields: a sequence of records, each a 16-bit id, a 16-bit length and
// that many bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <vector>

// The data of the first record with this id; false when there is none.
bool FindExtraRecord(const std::vector<uint8_t>& extra, uint16_t id, std::vector<uint8_t>* data);

// The extra field without the records of this id. Bytes after the last whole
// record (padding some tools leave) are kept as they are.
std::vector<uint8_t> WithoutExtraRecords(const std::vector<uint8_t>& extra, uint16_t id);
