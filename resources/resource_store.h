// The built-in texts and the main dialog template, unpacked at start-up into
// the ResourceStore; the password dialog template, unpacked on demand.
#pragma once

#include <stdint.h>

// The numbered built-in strings; STRING_MAIN_DIALOG (52) is the template.
enum StringId {
    STRING_INCOMPLETE = 0,
    STRING_INSERT_DISK = 1,
    STRING_INSERT_LAST_DISK = 2,
    STRING_NO_DISK = 3,
    STRING_WRONG_LABEL = 4,
    STRING_NO_PASSWORD = 5,
    STRING_WRONG_PASSWORD = 6,
    STRING_NOAUTO = 7,
    STRING_SETUP = 8,
    STRING_AUTO = 9,
    STRING_NEEDS_WIN32 = 10,
    STRING_ABORT_QUESTION = 11,
    STRING_FILE_IN_USE = 12,
    STRING_UNZIP_ABORTED = 13,
    STRING_COMMAND_ERROR = 14,
    STRING_FOLDER_CHANGE_ERROR = 15,
    STRING_OVERWRITE_QUESTION = 16,
    STRING_NO_FOLDER = 17,
    STRING_BACKSLASH_TEMP = 18,
    STRING_LONG_NAMES_WARNING = 19,
    STRING_TEMP_ASSIGNMENT = 20,
    STRING_FILES_UNZIPPED = 21,
    STRING_PROMPT = 22,
    STRING_ARCHIVER_NAME = 23,
    STRING_EXTENSIONS = 24,
    STRING_OPEN_WHEN_DONE = 25,
    STRING_UNUSED_26 = 26,
    STRING_ARCHIVER_NOT_FOUND = 27,
    STRING_CANNOT_CREATE = 28,
    STRING_UNSUPPORTED_METHOD = 29,
    STRING_BAD_CRC = 30,
    STRING_INVALID_HEADER = 31,
    STRING_CANNOT_CREATE_FOLDER = 32,
    STRING_BAD_COMMAND_FOLDER = 33,
    STRING_UNZIPPING = 34,
    STRING_WRITE_ERROR = 35,
    STRING_READ_ERROR = 36,
    STRING_IO_ERROR = 37,
    STRING_HELP = 38,
    STRING_DAMAGED = 39,
    STRING_UNUSED_40 = 40,
    STRING_UNUSED_41 = 41,
    STRING_UNUSED_42 = 42,
    STRING_ABOUT = 43,
    STRING_UNUSED_44 = 44,
    STRING_INVALID_DRIVE = 45,
    STRING_NO_ASSOCIATION = 46,
    STRING_TMP_ASSIGNMENT = 47,
    STRING_BROWSE_TITLE = 48,
    STRING_TEMP = 49,
    STRING_NAME_TOO_LONG = 50,
    STRING_THIS_FILE = 51,
    STRING_MAIN_DIALOG = 52,
};

// The ResourceStore and the work buffer it is decoded in: the decoded first
// stream, zeros, and two guard bytes at the end that an overrun would change.
enum {
    RESOURCE_STORE_SIZE = 5619,
    RESOURCE_GUARD_OFFSET = 5617,  // RESOURCE_GUARD_FIRST, then RESOURCE_GUARD_SECOND
    RESOURCE_GUARD_FIRST = 0xDE,
    RESOURCE_GUARD_SECOND = 0xAD,
};

// The two dialog templates, trailing zero bytes included. Start-up runs the
// main dialog from a copy of MAIN_TEMPLATE_COPY_SIZE bytes from its start,
// which stays inside the ResourceStore; the password prompt decodes its
// template into a zero-filled buffer of PASSWORD_TEMPLATE_BUFFER_SIZE bytes.
enum {
    MAIN_TEMPLATE_SIZE = 650,
    MAIN_TEMPLATE_COPY_SIZE = 1024,
    PASSWORD_TEMPLATE_SIZE = 414,
    PASSWORD_TEMPLATE_BUFFER_SIZE = 600,
};

// Decodes the first stream into the ResourceStore; a fatal error (the
// header-corrupt text) when there is no memory or the stream overruns.
void UnpackResources();

// String N (0 to 51), or for STRING_MAIN_DIALOG the main dialog template.
// A pointer into the ResourceStore; valid from UnpackResources to teardown.
const char* GetString(int n);

// Frees the ResourceStore at teardown, when it exists, and the decoding
// buffer of a stream whose unpacking a fatal error cut short.
void ReleaseResourceStore();

// Decodes `length` bytes of a raw deflate stream into a new ResourceStore,
// with the checks and the conversion of UnpackResources, which passes the
// built-in first stream. Call it only while no store exists.
void UnpackResourceStream(const unsigned char* stream, int32_t length);

// Decodes the password dialog template into `buffer`, zero-filled by the
// caller, PASSWORD_TEMPLATE_BUFFER_SIZE bytes; never writes past its end.
void UnpackPasswordTemplate(unsigned char* buffer);
