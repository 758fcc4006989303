#include "startup/startup.h"

#include "startup/state.h"

int StartUp(HINSTANCE instance, char* tail) {
    (void)instance;
    (void)tail;
    if (sfxHeader.completeMarker == 0) {
        MessageBoxA(nullptr, "incomplete", "Vellox Self-Extractor", MB_ICONERROR);
    }
    return 0;
}
