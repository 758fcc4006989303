// The message pump of an extraction run.
#pragma once

// Serves the thread's queue; turns input aimed at the main dialog into the
// abort question. True when the user answered Yes in this call.
bool AbortQuestion();
