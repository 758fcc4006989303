// A package's identity as Windows shows it: the stub's icon, version
// resource and requested rights replaced by the packager's own before the
// package is built.
#pragma once

#include <string>

#include "builder/package/stub_image.h"
#include "builder/pe/version_info.h"

struct StubIdentity {
    std::string icon;  // an .ico file; empty: the stub's own icon
    VersionTexts versionTexts;
    bool elevate = false;  // the manifest asks for administrator rights
};

// Rewrites the stub's resource section with the new icon and texts, moving
// the base relocations behind it when the section grows. Does nothing when
// identity asks for no change. Throws Refusal.
void ApplyIdentity(StubImage& stub, const StubIdentity& identity);
