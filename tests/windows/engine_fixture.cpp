/*
 * Builds ZIP archives in memory from ZipEntry descriptions, with local records, an optional data
 * descriptor, a central directory and an end record, and applies the traditional ZIP cipher with a
 * chosen check byte. It also makes deterministic test data and offers file and tree helpers. It
 * drives the engine through its globals: ResetEngine clears per-package state, OpenPackage resets
 * and opens a package under an abort point, and RunEngine sets the target folder and counters and
 * runs extraction. EngineTest ties these together: WriteArchive, then OpenPackage, then RunAgain,
 * which may repeat on the still-open package.
 */
#include "engine_fixture.h"

#include <zlib.h>

#include <algorithm>

#include "abort_guard.h"
#include "tests/driver/host_bridge.h"
#include "extract/state.h"
#include "extract/walker.h"
#include "resources/resource_store.h"
#include "startup/package.h"
#include "startup/startup.h"
#include "startup/state.h"
#include "ui/state.h"

namespace engine_test {

namespace {

// Little-endian and only the low 16 bits are kept: 0x10203 is written as 03 02, and its 01 is
// lost.
void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// Low half first, so 0x11223344 becomes 44 33 22 11.
void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string EntryData(const ZipEntry& entry) {
    // Explicit raw data overrides everything, so a test can store bytes that do not match the
    // content or the method.
    if (entry.data) return *entry.data;
    return entry.method == 8 ? Deflate(entry.content) : entry.content;
}

// The fields shared by local and central records, from "version needed" to
// the name length.
void PutCommonFields(std::string& out, const ZipEntry& entry) {
    Put16(out, 20);
    Put16(out, entry.flags);
    Put16(out, entry.method);
    Put16(out, entry.time);
    Put16(out, entry.date);
    // An overridden CRC lets a test give a wrong one; by default it is the CRC of the uncompressed
    // content, not of the stored bytes.
    Put32(out, entry.crc.value_or(Crc32Of(entry.content)));
    // Size overrides go into the header fields only; the bytes actually written are still
    // EntryData.
    Put32(out, entry.compressedSize.value_or(static_cast<uint32_t>(EntryData(entry).size())));
    Put32(out, entry.uncompressedSize.value_or(static_cast<uint32_t>(entry.content.size())));
    Put16(out, static_cast<uint32_t>(entry.name.size()));
    Put16(out, static_cast<uint32_t>(entry.extra.size()));
}

char* AllocateText(int size) {
    // GHND includes zero-initialising, so the locked text starts as an empty string.
    return static_cast<char*>(GlobalLock(GlobalAlloc(GHND, size)));
}

}  // namespace

std::string Deflate(const std::string& content) {
    z_stream stream = {};
    // A window-bits value of -15 asks for raw deflate with no zlib header or trailer, the form
    // that ZIP method 8 stores.
    deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus some slack is large enough for a single Z_FINISH call to finish the
    // stream, which is why the result of deflate is not checked in a loop.
    std::string out(deflateBound(&stream, content.size()) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer down to the bytes actually produced.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

uint32_t Crc32Of(const std::string& content) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
}

std::string LocalRecord(const ZipEntry& entry) {
    std::string out = "PK\x03\x04";
    PutCommonFields(out, entry);
    out += entry.name + entry.extra + EntryData(entry);
    // Flag bit 3 appends a signed data descriptor. Its sizes are always the real ones, even when
    // the header carries overrides.
    if (entry.flags & 8) {
        out += "PK\x07\x08";
        Put32(out, entry.crc.value_or(Crc32Of(entry.content)));
        Put32(out, static_cast<uint32_t>(EntryData(entry).size()));
        Put32(out, static_cast<uint32_t>(entry.content.size()));
    }
    return out;
}

std::string CentralRecord(const ZipEntry& entry, uint32_t localOffset) {
    std::string out = "PK\x01\x02";
    Put16(out, 20);  // version made by
    PutCommonFields(out, entry);
    Put16(out, 0);  // comment length
    Put16(out, 0);  // disk number start
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, localOffset);
    // The name and extra field follow the fixed fields, as in the local record; the comment length
    // was written as 0, so no comment follows.
    return out + entry.name + entry.extra;
}

std::string EndRecord(uint16_t entries, uint32_t centralSize, uint32_t centralOffset,
                      const std::string& comment) {
    std::string out = "PK\x05\x06";
    // The disk numbers are 0 and the entry counts match, describing one single-disk archive.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, entries);
    Put16(out, entries);
    Put32(out, centralSize);
    Put32(out, centralOffset);
    Put16(out, static_cast<uint32_t>(comment.size()));
    return out + comment;
}

std::string Archive(const std::vector<ZipEntry>& entries, const std::string& comment) {
    std::string locals;
    std::string central;
    for (const ZipEntry& entry : entries) {
        // The offset is taken before the local record is appended, so it is where that record
        // starts.
        central += CentralRecord(entry, static_cast<uint32_t>(locals.size()));
        locals += LocalRecord(entry);
    }
    // The central directory follows the local records directly, so its offset is the size of all
    // the local records.
    return locals + central +
           EndRecord(static_cast<uint16_t>(entries.size()), static_cast<uint32_t>(central.size()),
                     static_cast<uint32_t>(locals.size()), comment);
}

std::string Encrypt(const std::string& data, const std::string& password, unsigned char checkByte) {
    const z_crc_t* table = get_crc_table();
    uint32_t keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
    auto update = [&](unsigned char plain) {
        keys[0] = table[(keys[0] ^ plain) & 0xFF] ^ (keys[0] >> 8);
        keys[1] = (keys[1] + (keys[0] & 0xFF)) * 134775813u + 1;
        keys[2] = table[(keys[2] ^ (keys[1] >> 24)) & 0xFF] ^ (keys[2] >> 8);
    };
    // The keys are first stirred with every password byte, then, below, with every plaintext byte
    // after it is encrypted.
    for (char c : password) update(static_cast<unsigned char>(c));
    // Eleven filler bytes and the check byte make the 12-byte encryption header, so the output is
    // 12 bytes longer than data.
    std::string plain = "0123456789A";
    plain += static_cast<char>(checkByte);
    plain += data;
    std::string out;
    for (char c : plain) {
        // Only the low 16 bits of keys[2], with bit 1 forced on, make the keystream byte.
        uint32_t t = (keys[2] | 2) & 0xFFFF;
        unsigned char stream = static_cast<unsigned char>(((t * (t ^ 1)) & 0xFFFF) >> 8);
        out += static_cast<char>(static_cast<unsigned char>(c) ^ stream);
        update(static_cast<unsigned char>(c));
    }
    return out;
}

std::string Pattern(size_t size, uint32_t seed) {
    std::string data(size, '\0');
    for (char& c : data) {
        seed = seed * 1103515245u + 12345u;
        // A linear congruential step; each byte is one of the 23 letters from 'a' to 'w', so the
        // same size and seed always give the same text.
        c = static_cast<char>((seed >> 16) % 23 + 'a');
    }
    return data;
}

void RemoveTree(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A path that does not exist is ignored.
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = found.cFileName;
                if (name != "." && name != "..") RemoveTree(path + "\\" + name);
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(path.c_str());
    } else {
        // Clears read-only and other attributes, which could otherwise make DeleteFileA fail.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
    }
}

std::string ReadBytes(const std::string& path) {
    std::string data;
    // Sharing write access lets a file be read while something else still has it open for writing.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    // A missing or unopenable file reads as empty, the same as an empty file.
    if (file == INVALID_HANDLE_VALUE) return data;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
    CloseHandle(file);
    return data;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Being gtest assertions in a void function, a failure returns from WriteBytes right away.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_EQ(written, bytes.size()) << path;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

static void ListInto(const std::string& root, const std::string& relative, std::vector<std::string>& names) {
    WIN32_FIND_DATAA found;
    // `relative` is empty or ends in a backslash, so root plus relative plus "*" lists one folder.
    HANDLE search = FindFirstFileA((root + "\\" + relative + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Folders are listed with a trailing backslash before their contents, so an empty
            // folder still appears.
            names.push_back(relative + name + "\\");
            ListInto(root, relative + name + "\\", names);
        } else {
            names.push_back(relative + name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::vector<std::string> ListTree(const std::string& folder) {
    std::vector<std::string> names;
    ListInto(folder, "", names);
    // Sorted so results do not depend on the order the file system returns entries.
    std::sort(names.begin(), names.end());
    return names;
}

void ResetEngine() {
    ReleaseBuffers();
    ReleaseResourceStore();
    // The text buffers that start-up allocates before the package is opened.
    if (messageBuffer == nullptr) messageBuffer = AllocateText(MESSAGE_BUFFER_SIZE);
    if (customTitle == nullptr) customTitle = AllocateText(CUSTOM_TITLE_SIZE);
    if (infoText == nullptr) infoText = AllocateText(INFO_TEXT_SIZE);
    if (waitCursor == nullptr) waitCursor = LoadCursorA(nullptr, IDC_WAIT);
    if (arrowCursor == nullptr) arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
    // Cleared on every reset, so callers that need a main window must set it after OpenPackage.
    mainWindow = nullptr;
    meterShown = 0;
    enteredPassword = nullptr;
    unzipFolder[0] = '\0';
    overwriteSetting = 0;
    extractState.volumeNumber = 1;
    extractState.entryEncrypted = 0;
}

int OpenPackage(const std::string& path, uint32_t archiveOffset, uint32_t totalSize) {
    ResetEngine();
    lstrcpynA(packagePath, path.c_str(), PATH_BUFFER_SIZE);
    sfxHeader.stubCrc = 0;
    sfxHeader.archiveOffset = archiveOffset;
    sfxHeader.commandBlockOffset = 0;
    sfxHeader.endRecordOffset = 0;
    sfxHeader.totalSize = totalSize;
    sfxHeader.flags = 0;
    // Start-up failures end at the abort point, which returns a code; 0 means the package opened.
    return RunUnderAbortPoint([] { InitPackage(); });
}

int RunEngine(const std::string& folder, int overwrite) {
    lstrcpynA(unzipFolder, folder.c_str(), PATH_BUFFER_SIZE);
    overwriteSetting = overwrite;
    // Counters are zeroed on every run, so RunAgain on the same package starts its counts afresh.
    extractState.filesExtracted = 0;
    extractState.bytesDone = 0;
    extractState.bytesAtLastStep = 0;
    return RunExtraction();
}

void EngineTest::SetUp() {
    folder_ = driver::ScratchFolder();
    out_ = folder_ + "\\out";
    archivePath_ = folder_ + "\\archive.zip";
}

// Resetting here keeps one test's open package and engine state out of the next test.
void EngineTest::TearDown() {
    // The package stays open between runs of one test only.
    ResetEngine();
}

void EngineTest::WriteArchive(const std::string& archive) {
    // Resets first, so state from an earlier run of the same test is cleared before the archive
    // file is rewritten.
    ResetEngine();
    WriteBytes(archivePath_, archive);
}

RunResult EngineTest::Extract(const std::string& archive, std::vector<int> answers, int overwrite,
                              uint32_t archiveOffset, uint32_t totalSize) {
    WriteArchive(archive);
    int opened = OpenPackage(archivePath_, archiveOffset, totalSize);
    // The run is still attempted after a failed open, so its boxes and code show in the failure.
    EXPECT_EQ(opened, 0) << "InitPackage failed on " << archivePath_;
    return RunAgain(std::move(answers), overwrite);
}

// Runs again on whatever package is open, without reopening it; answers are consumed in box order.
RunResult EngineTest::RunAgain(std::vector<int> answers, int overwrite) {
    RunResult result;
    driver::BoxAnswerer answerer(std::move(answers));
    result.code = RunEngine(out_, overwrite);
    result.boxes = answerer.Finish();
    return result;
}

// Builds the read-error text with the package path and the numeric code in angle brackets, for
// comparison with a box's text.
std::string ReadErrorText(const std::string& packagePath, int code) {
    return "Error reading " + packagePath + ".  Possible cause: bad disk or file transfer error. <" +
           std::to_string(code) + ">";
}

}  // namespace engine_test
