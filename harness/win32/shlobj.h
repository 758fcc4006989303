// The shell's folder-browser types that start-up's process records name; the
// native build of the engine never calls the browser, so they stay opaque.
#pragma once

#include <windows.h>

struct ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
struct BROWSEINFOA;
typedef BROWSEINFOA* LPBROWSEINFOA;
struct IMalloc;
typedef IMalloc* LPMALLOC;
