/*
 * Checks, without moving the file position, whether a data descriptor behind an entry's data
 * repeats the CRC-32 and the uncompressed size of the local header.
 */
#include "extract/data_descriptor.h"

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "extract/records.h"
#include "extract/state.h"

// The data descriptor behind an entry's data: the same signature as the
// spanning marker, then the CRC-32 and the sizes.
#pragma pack(push, 1)
struct DataDescriptor {
    unsigned char signature[4];
    uint32_t crc32;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
};
#pragma pack(pop)
static_assert(sizeof(DataDescriptor) == ZIP_DESCRIPTOR_RECORD_SIZE, "DataDescriptor size");
static_assert(offsetof(DataDescriptor, crc32) == ZIP_DESCRIPTOR_CRC, "crc32");
static_assert(offsetof(DataDescriptor, compressedSize) == ZIP_DESCRIPTOR_COMPRESSED_SIZE, "compressedSize");
static_assert(offsetof(DataDescriptor, uncompressedSize) == ZIP_DESCRIPTOR_UNCOMPRESSED_SIZE, "uncompressedSize");

bool DescriptorAgrees() {
    DataDescriptor descriptor;
    if (!ReadRecord(&descriptor, sizeof descriptor)) {
        return false;
    }
    // Once the record is read, stepping back by its size returns the file to where it was, before
    // any comparison can return.
    _llseek(extractState.archiveFile, -static_cast<LONG>(sizeof descriptor), FILE_CURRENT);
    const unsigned char* signature = zipSignatures[SIGNATURE_SPANNING];
    for (int i = 0; i < 4; ++i) {
        if (descriptor.signature[i] != signature[i]) {
            return false;
        }
    }
    // The compressed size is not compared; a signature that does not match counts as no descriptor
    // at all.
    return descriptor.crc32 == extractState.header.crc32 &&
           descriptor.uncompressedSize == extractState.header.uncompressedSize;
}
