// The overwrite prompt for an entry whose target exists.
#pragma once

// The question's buffer, terminator included.
enum { OVERWRITE_QUESTION_SIZE = 320 };

// True when the entry is to be written, false when the user keeps the
// existing file; Cancel unwinds with ABORT_CANCELLED. Where nothing has the
// name, the file is made at once (CreateMissingTarget); otherwise records
// whether the target exists as a file, and a link there gets the unsafe-name
// message.
bool ConfirmOverwrite();
