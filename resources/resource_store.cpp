// The ResourceStore: the built-in texts and the main dialog template, decoded
// once at start-up and kept until teardown; and the password dialog template,
// decoded on demand into its caller's buffer.
#include "resources/resource_store.h"

#include <windows.h>

#include "extract/inflate.h"
#include "resources/resource_data.h"
#include "startup/abort.h"

static_assert(RESOURCE_FIRST_DECODED_SIZE <= RESOURCE_GUARD_OFFSET,
              "the decoded first stream ends before the guard bytes");
static_assert(RESOURCE_FIRST_DECODED_SIZE - RESOURCE_STRING_PART_SIZE == MAIN_TEMPLATE_SIZE,
              "the first stream ends with the main dialog template");
static_assert(RESOURCE_STRING_PART_SIZE + MAIN_TEMPLATE_COPY_SIZE <= RESOURCE_STORE_SIZE,
              "start-up's copy of the main dialog template stays inside the store");
static_assert(RESOURCE_SECOND_DECODED_SIZE == PASSWORD_TEMPLATE_SIZE &&
                  PASSWORD_TEMPLATE_SIZE <= PASSWORD_TEMPLATE_BUFFER_SIZE,
              "the password template fits its buffer");

static HGLOBAL storeHandle;  // none until a store is unpacked
static char* resourceStore;  // RESOURCE_STORE_SIZE bytes, locked
// The buffer a stream is decoded in, held here while it is: a fatal error of
// the decoder unwinds past the unpacking, and teardown frees it then.
static unsigned char* workBuffer;

void UnpackResourceStream(const unsigned char* stream, int32_t length) {
    workBuffer = static_cast<unsigned char*>(LocalAlloc(LMEM_ZEROINIT, RESOURCE_STORE_SIZE));
    if (workBuffer == nullptr) {
        RaiseHeaderCorrupt();
    }
    workBuffer[RESOURCE_GUARD_OFFSET] = RESOURCE_GUARD_FIRST;
    workBuffer[RESOURCE_GUARD_OFFSET + 1] = RESOURCE_GUARD_SECOND;
    // The bound is the whole buffer, guard bytes included: an overrun reaches
    // them, so that it is reported, and goes no further.
    InflateIntoMemory(stream, length, workBuffer, RESOURCE_STORE_SIZE);
    if (workBuffer[RESOURCE_GUARD_OFFSET] != RESOURCE_GUARD_FIRST ||
        workBuffer[RESOURCE_GUARD_OFFSET + 1] != RESOURCE_GUARD_SECOND) {
        ReleaseResourceStore();
        RaiseHeaderCorrupt();
    }
    // The texts are stored in the OEM code page; the templates are UTF-16.
    char* text = reinterpret_cast<char*>(workBuffer);
    OemToCharBuffA(text, text, RESOURCE_STRING_PART_SIZE);

    storeHandle = GlobalAlloc(GHND, RESOURCE_STORE_SIZE);
    resourceStore = storeHandle != nullptr ? static_cast<char*>(GlobalLock(storeHandle)) : nullptr;
    if (resourceStore == nullptr) {
        ReleaseResourceStore();
        RaiseHeaderCorrupt();
    }
    CopyMemory(resourceStore, workBuffer, RESOURCE_STORE_SIZE);
    LocalFree(workBuffer);
    workBuffer = nullptr;
}

void UnpackResources() {
    UnpackResourceStream(resourceData.firstStream, RESOURCE_FIRST_STREAM_SIZE);
}

const char* GetString(int n) {
    return resourceStore + resourceData.offsets[n];
}

void ReleaseResourceStore() {
    if (storeHandle != nullptr) {
        if (resourceStore != nullptr) {
            GlobalUnlock(storeHandle);
        }
        GlobalFree(storeHandle);
    }
    storeHandle = nullptr;
    resourceStore = nullptr;
    if (workBuffer != nullptr) {
        LocalFree(workBuffer);
        workBuffer = nullptr;
    }
}

void UnpackPasswordTemplate(unsigned char* buffer) {
    InflateIntoMemory(resourceData.secondStream, RESOURCE_SECOND_STREAM_SIZE, buffer,
                      PASSWORD_TEMPLATE_BUFFER_SIZE);
}
