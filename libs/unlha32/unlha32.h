// libunlha32.so: an LHA archiver library with the common archiver interface.
//
// The command entry Unlha(window, command line, output buffer, buffer size) understands
//   verb [switches] "archive" ["base/"] ["file" ... | "@response file"]
// with the verbs
//   u  create the archive or update it: given files replace entries of the same name,
//      other entries are kept (-lh5-, or -lh0- for data that does not shrink)
//   f  freshen: replace only entries that exist and are older than the file
//   d  delete the named entries
//   x  extract with folders, e  extract without them
//   l, v  list into the output buffer; t  test every entry
//   s  (self-extractor) is not available here and fails with UNLHA_ERROR_NOT_SUPPORT
// Switches: -x0 store or extract names without their folders; -p1 keep relative paths as
// given (otherwise names are taken relative to their argument's folder); -r1 recurse into
// folders; -a1 take hidden files when walking folders; -c1 or -jso1 overwrite existing
// files on extraction whatever their time (otherwise only older files are replaced);
// -jo"date" and -job"date" pack only files last written at or after, at or before that
// date (YYMMDD, YYYYMMDD, YYMMDDhhmmss or YYYYMMDDhhmmss, local time); -w"dir/" work
// directory for the temporary archive (it must be a folder on the archive's file
// system); -jx"pattern" leave matching files out when packing; -n (no progress window)
// and -+ (no outside settings) are accepted, as no window is ever shown and no settings
// are read. Any other switch is refused with UNLHA_ERROR_COMMAND_NAME, and so is a switch
// given with a verb it does nothing for (-a -p -r -w -jx -jo -job pack; -c -jso -x
// extract; -w also serves d; -n serves every verb). Words are split
// at blanks outside double quotes; a backslash is an ordinary character. An unquoted
// word beginning with '-' is a switch; a quoted word is a name (only before the archive
// are the quoted -w, -jx, -jo, -job, -jz and -gr switches read as switches).
// A file name that exists is packed as it is, byte for byte: '*', '?' and '[' in it
// are characters; a name that does not exist and holds '*' or '?' is a pattern.
// A quoted "@list" is a response file unless a file named "@list" exists.
// A base directory (the word after the archive, ending in '/') is the folder that file
// names are taken relative to when packing, and the output folder when extracting.
// A response file holds one double-quoted name per line (CR LF or LF).
//
// Messages are written to the output buffer, always NUL-terminated and bounded by the
// size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "platform/arcinterface.h"

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

// The handles (HARC) of UnlhaOpenArchive: 0 means not opened; only their low 32 bits
// carry meaning.

// The entry record (558 bytes: dwCRC holds the CRC-16 of the data, uOSType one of
// UNLHA_OSTYPE_*, szMode the method such as "-lh5-"), the progress record sent with
// "wm_arcextract" (1074 bytes), the progress states and the progress procedure (answer
// non-zero to go on, 0 to stop the command, result 32800; a window set without a
// procedure gets SendMessageA(window, wm_arcextract, state, record) instead, and a
// non-zero answer there stops the command) are those of the common archiver interface.
#define UNLHA_FNAME_MAX32 ARC_FNAME_MAX32
typedef ARC_INDIVIDUALINFO UNLHA_INDIVIDUALINFO;
typedef ARC_EXTRACTINGINFOEX UNLHA_EXTRACTINGINFOEX;
typedef ARC_ARCHIVERPROC UNLHA_ARCHIVERPROC;

// Progress states (wParam of "wm_arcextract", nState of the procedure).
enum {
    UNLHA_STATE_BEGIN = ARC_STATE_BEGIN,         // a file starts; dwWriteSize is 0
    UNLHA_STATE_INPROCESS = ARC_STATE_INPROCESS, // dwWriteSize bytes of the file are done
    UNLHA_STATE_END = ARC_STATE_END,             // the command has finished (sent once, last)
    UNLHA_STATE_OPEN = ARC_STATE_OPEN, // the command starts on the archive (sent once, first)
};

// OS types reported in uOSType, from the header's OS id.
enum {
    UNLHA_OSTYPE_MSDOS = 0, // 'M' (also Windows archives)
    UNLHA_OSTYPE_UNIX = 2,  // 'U'
    UNLHA_OSTYPE_MAC = 4,   // 'm'
    UNLHA_OSTYPE_OS2 = 5,   // '2'
    UNLHA_OSTYPE_JAVA = 6,  // 'J'
    UNLHA_OSTYPE_WIN32 = 9, // 'w', 'W'
    UNLHA_OSTYPE_OTHER = 10,
};

// CheckArchive modes: the low two bits choose the depth; other bits are accepted.
enum {
    UNLHA_CHECK_RAPID = 0,   // every header is read and checked
    UNLHA_CHECK_BASIC = 1,   // the same
    UNLHA_CHECK_FULLCRC = 2, // every entry is also decoded and its CRC checked
};

// GetArchiveType results.
enum {
    UNLHA_ARCHIVETYPE_ERROR = -1, // the file cannot be read
    UNLHA_ARCHIVETYPE_NONE = 0,   // not an LHA archive
    UNLHA_ARCHIVETYPE_LZH = 1,    // an LHA archive (also behind a program stub)
};

// Results of the command entry, ExtractMem and FindFirst/FindNext (0 = success; FindFirst
// and FindNext answer -1 when no further entry matches).
enum {
    UNLHA_OK = 0,
    UNLHA_ERROR_FILE_NOT_FOUND = 0x8006,    // a file to pack or an entry to extract is missing
    UNLHA_ERROR_UNSAFE_NAME = 0x8007,       // an entry was refused: it would leave the folder
    UNLHA_ERROR_SKIPPED = 0x8008,           // an entry was skipped (existing file is newer)
    UNLHA_ERROR_METHOD = 0x8009,            // unknown compression method
    UNLHA_ERROR_FILE_CRC = 0x800C,          // data CRC mismatch
    UNLHA_ERROR_FILE_OPEN = 0x800D,         // a file to pack cannot be opened or read
    UNLHA_ERROR_MAKEDIRECTORY = 0x8012,     // a folder cannot be created
    UNLHA_ERROR_CANNOT_WRITE = 0x8013,      // an output file cannot be written
    UNLHA_ERROR_HUFFMAN_CODE = 0x8014,      // a bad Huffman table
    UNLHA_ERROR_HEADER_CRC = 0x8016,        // header checksum or CRC mismatch
    UNLHA_ERROR_HEADER_BROKEN = 0x8017,     // a header is malformed or truncated
    UNLHA_ERROR_ARC_FILE_OPEN = 0x8018,     // the archive cannot be opened
    UNLHA_ERROR_NOT_ARC_FILE = 0x8019,      // the file is not an LHA archive
    UNLHA_ERROR_CANNOT_READ = 0x801A,       // reading the archive failed
    UNLHA_ERROR_COMMAND_NAME = 0x801C,      // unknown verb or a malformed command line
    UNLHA_ERROR_BUFFER_TOO_SMALL = 0x801E,  // ExtractMem: the entry does not fit the buffer
    UNLHA_ERROR_ALREADY_RUNNING = 0x801F,   // another command is running in this process
    UNLHA_ERROR_USER_CANCEL = 0x8020,       // stopped by the progress window or procedure
    UNLHA_ERROR_HARC_ISNOT_OPENED = 0x8021, // unknown archive handle
    UNLHA_ERROR_NOT_SEARCH_MODE = 0x8022,   // FindNext without FindFirst
    UNLHA_ERROR_NOT_SUPPORT = 0x8023,       // the operation is not offered (verb s)
    UNLHA_ERROR_TMP_OPEN = 0x8025,          // the temporary archive cannot be made
    UNLHA_ERROR_NOT_FILENAME = 0x802B,      // no archive name on the command line
    UNLHA_ERROR_RESPONSE_READ = 0x802A,     // a response file cannot be read
    UNLHA_ERROR_SFX_READ_ONLY = 0x802C,     // an archive behind a program stub is read-only
    UNLHA_ERROR_BROKEN_DATA = 0x8048,       // compressed data ends early or is damaged
};

ARC_DECLARE_ENTRIES(Unlha);
ARC_EXPORT ARC_GETARCHIVETYPE_FN UnlhaGetArchiveType;
// Extracts the one entry named on the command line (no verb; switches, "archive",
// "name") into buffer; *writeSize gets the bytes written, *time the Unix time of the
// entry and *attr its DOS attribute (each pointer may be null).
ARC_EXPORT ARC_EXTRACTMEM_FN UnlhaExtractMem;
// The creation and access times and the packed size of the entry last found; FALSE when
// there is none or the archive does not store the value (creation and access times are
// stored only by archives with the Windows time stamp header). UnlhaGetWriteTimeEx and
// UnlhaGetOriginalSizeEx answer the same way.
ARC_EXPORT ARC_GETWRITETIMEEX_FN UnlhaGetCreateTimeEx;
ARC_EXPORT ARC_GETWRITETIMEEX_FN UnlhaGetAccessTimeEx;
ARC_EXPORT ARC_GETORIGINALSIZEEX_FN UnlhaGetCompressedSizeEx;

#ifdef __cplusplus
}
#endif
