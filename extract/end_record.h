// The walker's reader of the end record.
#pragma once

// The end of central directory record and its comment.
void ReadEndRecord();
