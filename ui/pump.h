// The message pump of an extraction run.
#pragma once

// Serves the thread's queue; turns input aimed at the main dialog into the
// abort question. True when the user answered Yes in this call. While the
// queue is quiet it is looked at only when POLL_INTERVAL milliseconds of
// work have passed since the last look; while it is busy, at every call.
bool AbortQuestion();

// At the start of a run: the queue counts as busy, so the first block
// written is followed by a look.
void StartPolling();

// Whether the last look found anything but pointer moves waiting: a person
// at work with the dialog, or windows to paint. The run then writes in
// small blocks and looks after each.
bool QueueIsBusy();
