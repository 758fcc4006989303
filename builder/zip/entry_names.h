// The entry-name rule (format/entry_name.h) in the builder's and the
// check's words: every refusal names the entry and says what to change.
#pragma once

#include <string>
#include <vector>

#include "builder/zip/code_page.h"

// A stored name and the flags of its entry: bit 11 says it is UTF-8.
struct StoredName {
    std::string name;
    uint16_t flags = 0;
};

// Why the extractor would refuse the stored name read in the code page (see
// NamePage), in words a packager understands; "" when it extracts it.
std::string NameRefusal(const std::string& name, const TargetCodePage& page);

// One line per refused name: "entry 'NAME': WHY"; then one per file whose
// name another entry makes a folder: "entries 'FILE' and 'OTHER': WHY".
std::vector<std::string> RefusedNames(const std::vector<StoredName>& names, const TargetCodePage& page);

// Throws Refusal naming `source` and every refused name, before anything is written.
void RefuseBadNames(const std::string& source, const std::vector<StoredName>& names, const TargetCodePage& page);

// True when the extractor takes the name for a folder: it ends in a
// separator character or a "." component, or names nothing.
bool NamesFolder(const std::string& name, const TargetCodePage& page);

// Pairs of names that Windows takes for one file, because they differ only
// in letter case once normalised: one warning each.
std::vector<std::string> CaseCollisions(const std::vector<StoredName>& names, const TargetCodePage& page);

// The entry as a message shows it: quoted, in UTF-8.
std::string ShownName(const std::string& name, const TargetCodePage& page);

// The name as the extractor normalises it (components joined with "\"), in
// the page's bytes; "" when the rule refuses it.
std::string NormalName(const std::string& name, const TargetCodePage& page);

// A normalised name as Windows compares names: in UTF-16 units, letter case folded.
std::wstring FoldedName(const std::string& normal, const TargetCodePage& page);
