#include "extract/read_error.h"


#include <windows.h>

#include "resources/resource_store.h"
#include "startup/abort.h"
#include "startup/format.h"
#include "startup/state.h"

void RaiseReadError(int code) {
    // The message names the package file, also when a later volume was read.
    FormatText(messageBuffer, MESSAGE_BUFFER_SIZE, GetString(STRING_READ_ERROR), packagePath);
    int length = lstrlenA(messageBuffer);
    FormatText(messageBuffer + length, MESSAGE_BUFFER_SIZE - length, " <%d>", code);
    RaiseFatalError(messageBuffer);
}
