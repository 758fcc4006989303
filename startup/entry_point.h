// The entry point the package's header states.
#pragma once

// True when the file's own PE header states the entry point of SfxHeader.
bool CheckEntryPoint();
