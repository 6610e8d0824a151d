// libtar32.so: a TAR archiver library (tar, tar.gz, tar.bz2) with the common archiver
// interface, on libarchive.
//
// The command entry Tar(window, command line, output buffer, buffer size) understands
//   verb [switches] [-f "archive"] [-o "dir/"] ["file" ... | "@response file"]
// with the verbs
//   c  create the archive anew from the files (folders are packed with their contents;
//      links are stored as links; the archive is written to a temporary file and
//      renamed into place, so a failed or cancelled command leaves the old one)
//   x  extract below the -o folder (or the current one); every entry or those matching
//      the names given
//   t  test every entry (headers and data); l  list the entries into the output buffer
// Switches: -z / -zN gzip (level N, 6 by default), -B / -BN bzip2 (level N, 9 by
// default); --use-directory=0 stores or extracts names without their folders;
// -AH takes names beginning with '.' when walking folders, -I leaves them out;
// --check-all-path=0 lets names that match nothing be only noted (otherwise they fail the
// command); on x, -z and -B must name the archive's compression; --display-dialog=0 (no
// window is ever shown). Any other switch (-g among them), or one given with a verb it
// does nothing for, is refused with ARC_ERROR_COMMAND_NAME. The word after -f or -o is
// its value whatever it looks like.
// Words are split at blanks outside double quotes; a backslash is an ordinary character.
// A quoted word is a name, whatever it begins with; a quoted "@list" reads the response
// file "list" only when no file named "@list" exists. A file name that exists is packed
// as it is, byte for byte ('*', '?' and '[' in it are characters); a name that does not
// exist and holds '*' or '?' is a pattern.
// With c, names are taken relative to the -o folder and stored without a leading '/' and
// without "." or ".." parts.
// Extraction refuses names that are absolute or hold "..", links that point outside the
// folder, and paths through links; existing files are replaced.
// Messages are written to the output buffer, always NUL-terminated and bounded by the
// size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "platform/arcinterface.h"

#ifdef __cplusplus
extern "C" {
#endif

// TarGetArchiveType results.
enum {
    TAR_ARCHIVETYPE_ERROR = -1, // the file cannot be read
    TAR_ARCHIVETYPE_NONE = 0,   // none of the kinds below
    TAR_ARCHIVETYPE_TAR = 1,
    TAR_ARCHIVETYPE_TARGZ = 2,
    TAR_ARCHIVETYPE_TARZ = 3,
    TAR_ARCHIVETYPE_GZ = 4, // gzip data that is not a tar archive
    TAR_ARCHIVETYPE_Z = 5,
    TAR_ARCHIVETYPE_TARBZ2 = 6,
    TAR_ARCHIVETYPE_BZ2 = 7,
};

ARC_DECLARE_ENTRIES(Tar);
ARC_EXPORT ARC_GETARCHIVETYPE_FN TarGetArchiveType;
// Extracts the one entry named on the command line (no verb; switches, -f "archive",
// "name") into buffer.
ARC_EXPORT ARC_EXTRACTMEM_FN TarExtractMem;

#ifdef __cplusplus
}
#endif
