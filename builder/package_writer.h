// The build command: stub, command block and archive into one package.
#pragma once

#include "builder/options.h"

void BuildPackage(const BuildOptions& options);
