// libzip32j.so: a ZIP creation library with the common archiver interface (prefix
// "Zip"), on libzip: entries are added, replaced and deleted without recompressing the
// others, and the archive is rewritten through a temporary file, so a failed or
// cancelled command leaves the old archive as it was.
//
// The command entry Zip(window, command line, output buffer, buffer size) understands
//   [verb] [switches] "archive" ["dir/"] ["file" ... | "@response file"]
// with the verbs
//   (none)  add the files, replacing entries of the same name
//   -d      delete the entries matching the names ('*' and '?' match)
//   -f      freshen: replace only entries whose file on disk is newer
//   -A path adjust the offsets of an archive that has a program joined in front of it
// Switches: -r walk folders; -j store names without folders; -D store no folder
// entries; -S take names beginning with '.' when walking folders; -u add only new
// files and newer versions; -0 store, -1 ... -9 deflate level; -q no line per entry in
// the output; -o the archive takes the time of its newest entry. With -d only -D (folder
// entries stay), -q and -o act. Any other switch (-v, -k, -FF, -J among them), or one
// given with a verb it does nothing for, is refused with ARC_ERROR_COMMAND_NAME.
// Only unquoted words are switches.
// Words are split at blanks outside double quotes; a backslash is an ordinary character.
// A quoted word is a name, whatever it begins with; a quoted "@list" reads the response
// file "list" only when no file named "@list" exists. A file name that exists is packed
// as it is, byte for byte ('*', '?' and '[' in it are characters); a name that does not
// exist and holds '*' or '?' is a pattern.
// File names are taken relative to dir and stored without a leading '/' and without "."
// or ".." parts; "[[]" stands for '[' and a leading "[-]" for '-'.
// Progress goes to the owner window set with UNZIP32.DLL's UnZipSetOwnerWindowEx in the
// same process. Messages are written to the output buffer, always NUL-terminated and
// bounded by the size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "platform/arcinterface.h"

#ifdef __cplusplus
extern "C" {
#endif

// The command entry and its version and state only: listing, checking and extraction are
// the reading library's (unzip32.h).
ARC_EXPORT ARC_COMMAND_FN Zip;
ARC_EXPORT ARC_GETVERSION_FN ZipGetVersion;
ARC_EXPORT ARC_GETRUNNING_FN ZipGetRunning;

#ifdef __cplusplus
}
#endif
