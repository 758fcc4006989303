// The steps of ReadZipArchive, one file each. Every one throws Refusal with a
// message that starts with the archive's path.
#pragma once

#include <string>

#include "builder/zip/zip_reader.h"

// Where the central directory is, as the end record (or its ZIP64 form) says.
struct CentralLocation {
    uint64_t endRecordOffset = 0;
    uint64_t entryCount = 0;
    uint64_t storedOffset = 0;   // as stored, before any shift
    uint64_t size = 0;
    uint64_t end = 0;            // where the records after the directory begin
    bool zip64 = false;
    std::string comment;
};

// end_record.cpp
CentralLocation ReadEndRecord(const InputFile& file);

// central_directory.cpp: the entries in directory order; localOffset as stored.
std::vector<ZipEntry> ReadCentralDirectory(const InputFile& file, const std::vector<uint8_t>& directory,
                                           uint64_t entryCount);

// entry_rules.cpp: what the extractor cannot handle, judged from the central directory.
void CheckEntryRules(const InputFile& file, const ZipEntry& entry);

// The AES record's data of an entry with method ZIP_METHOD_AES (null: none),
// judged by the rule of format/zip_aes.h.
void JudgeAesRecord(const InputFile& file, const ZipEntry& entry, const std::vector<uint8_t>* data);
// Refuses an entry whose data is compressed by a method the extractor lacks.
[[noreturn]] void RefuseUnsupportedMethod(const InputFile& file, const ZipEntry& entry, uint16_t method);

// local_header.cpp: fills in the local values and dataOffset; limit is where the
// entry's data must end at the latest.
void ReadLocalHeader(const InputFile& file, ZipEntry& entry, uint64_t limit);
// Finds the data descriptor of an entry with bit 3 between its data and limit.
void ReadDataDescriptor(const InputFile& file, ZipEntry& entry, uint64_t limit);
