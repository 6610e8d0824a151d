// libunarj32j.so: an ARJ reading library with the common archiver interface. It lists,
// tests and extracts ARJ archives (methods 0 to 4, also behind a program stub) and never
// creates or changes one.
//
// The command entry Unarj(window, command line, output buffer, buffer size) reads the
// command lines of the LHA library (see unlha32.h):
//   verb [switches] "archive" ["base/"] ["name" ... | "@response file"]
// with the verbs
//   x  extract with folders (without them under -x0), e  extract without folders
//   l, v  list into the output buffer; t  test every entry's data against its CRC-32
//   u, a, f, d, s  refused with ARJ_ERROR_NOT_SUPPORT
// Names select entries by wildcard ('*', '?'). An existing file is replaced only when it is older
// than the entry, unless -c1 or -jso1 is given. Every other switch is as for the LHA library:
// accepted where that library accepts it with the verb, refused with ARJ_ERROR_COMMAND_NAME
// otherwise. Extraction goes below the base folder (or the current one) and refuses names that are
// absolute, hold "..", or would lead through a link; a file whose data fails its check
// is not left behind. Encrypted entries, multi-volume archives and archives with chapters
// are refused with ARJ_ERROR_NOT_SUPPORT. Names are returned and written as UTF-8: a
// name that is not UTF-8 is read as the Japanese code page (CP932), '\' separating
// folders in names from DOS and Windows hosts.
//
// Messages are written to the output buffer, always NUL-terminated and bounded by the
// size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "platform/arcinterface.h"

#ifdef __cplusplus
extern "C" {
#endif

// The result codes of this library beside those of the common interface.
enum {
    ARJ_ERROR_FILE_NOT_FOUND = ARC_ERROR_FILE_NOT_FOUND, // a named entry is not there
    ARJ_ERROR_UNSAFE_NAME = ARC_ERROR_UNSAFE_NAME,       // an entry would leave the folder
    ARJ_ERROR_FILE_CRC = ARC_ERROR_FILE_CRC,             // decoded data fails its CRC-32
    ARJ_ERROR_CANNOT_WRITE = ARC_ERROR_CANNOT_WRITE,     // an output file cannot be written
    ARJ_ERROR_HEADER_BROKEN = 0x8017,                    // a header's size, CRC or layout
    ARJ_ERROR_ARC_FILE_OPEN = ARC_ERROR_ARC_FILE_OPEN,   // the archive cannot be opened
    ARJ_ERROR_NOT_ARC_FILE = ARC_ERROR_NOT_ARC_FILE,     // no ARJ archive in the file
    ARJ_ERROR_CANNOT_READ = ARC_ERROR_CANNOT_READ,       // the file ends inside the archive
    ARJ_ERROR_COMMAND_NAME = ARC_ERROR_COMMAND_NAME,     // unknown verb or switch
    ARJ_ERROR_USER_CANCEL = ARC_ERROR_USER_CANCEL,       // stopped by the progress receiver
    ARJ_ERROR_NOT_SUPPORT = ARC_ERROR_NOT_SUPPORT,       // encrypted, volumes, chapters, writing
    ARJ_ERROR_NOT_FILENAME = ARC_ERROR_NOT_FILENAME,     // no archive name on the line
    ARJ_ERROR_BROKEN_DATA = 0x8048,                      // compressed data cannot be decoded
};

// UnarjCheckArchive with mode 2 (ARC_CHECK_FULLCRC) decodes and checks every entry's data
// too. In the records of UnarjFindFirst and UnarjFindNext, szMode is the method
// ("-arj1-") and dwCRC the entry's CRC-32.
ARC_DECLARE_ENTRIES(Unarj);

#ifdef __cplusplus
}
#endif
