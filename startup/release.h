// The end of a package's use.
#pragma once

// Frees the decoding buffers and closes the archive and output files.
void ReleaseBuffers();
