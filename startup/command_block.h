// The package's command block.
#pragma once

// Distributes the command block's strings into their buffers.
void ReadCommandBlock();
