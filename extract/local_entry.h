// The walker's reader of local entries.
#pragma once

// One local file header with its name, extra field, data and descriptor.
void ReadLocalEntry();
