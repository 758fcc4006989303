// What the fuzzers of the builder's readers share: a scratch folder of the
// process's own for the files the builder reads and writes, a small stub
// image the builder takes, and the choices a run makes from its input.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "builder/zip/code_page.h"

namespace builder_fuzz {

// The folder a run reads and writes in, made anew by each run: "run" in
// VELLOX_FUZZ_SCRATCH, or in a folder named after the process in the
// temporary folder (removed when the process ends), so that parallel jobs
// never meet.
const std::string& NewScratch();

// Writes the bytes to a file; aborts when it cannot (the run could not start).
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
void WriteFile(const std::string& path, const std::vector<uint8_t>& data);

// A small extractor stub: PE32, i386, with .text, .data holding an
// uncompleted SfxHeader, and .rsrc holding an icon and a version resource,
// so that build can give it another icon and version texts, and a named one.
std::vector<uint8_t> FuzzStub();
// The stub written once beside the run folder; its path.
const std::string& FuzzStubPath();
// A 1x1 icon file, as --icon takes it.
std::vector<uint8_t> SmallIcon();

// A number from the input for the choices of a run (code page, span size),
// so that each input makes the same choices every time it runs.
uint32_t Choice(const uint8_t* data, size_t size);
// One of the code pages a package can be built for, by choice.
TargetCodePage ChosenCodePage(uint32_t choice);

// Reports a broken rule with the input's size and aborts: a crash for libFuzzer.
[[noreturn]] void Fault(const char* target, const std::string& what);

}  // namespace builder_fuzz
