// libcab32.so: a CAB archiver library with the common archiver interface; cabinets are
// written with libgcab (MSZIP) and read with libarchive.
//
// The command entry Cab(window, command line, output buffer, buffer size) understands
//   verb [switches] "archive" ["dir/"] ["file" ... | "@response file"]
// Unquoted words before the archive name that begin with '-' are switches (and the
// quoted "-h<dir>/"); the first other word is the archive; a word right after it that
// ends in '/' is the base folder; the rest are names. The verbs:
//   -a  pack the files (names relative to the base folder); an existing cabinet keeps its
//       other entries (it is unpacked to a temporary folder beside it first), entries of
//       the same name are replaced; the cabinet is written to a temporary file and
//       renamed into place, so a failed or cancelled command leaves the old one
//   -x  extract below the base folder (or the current one), every entry or those
//       matching the names
//   -t  test every entry;  -l  list the entries into the buffer
//   -f  (self-extracting cabinets) is not offered: ARC_ERROR_NOT_SUPPORT
// Switches: -o replaces existing files on extraction (otherwise they are kept); -r walks
// the folders given; -j leaves the folders out of names; "-h<dir>/" makes the new
// cabinet in that folder (it must be on the cabinet's file system); -i (no window is
// ever shown). Any other switch, or one given with a verb it does nothing for, is
// refused with ARC_ERROR_COMMAND_NAME.
// Words are split at blanks outside double quotes; a backslash is an ordinary character.
// A quoted word is a name, whatever it begins with; a quoted "@list" reads the response
// file "list" only when no file named "@list" exists. A file name that exists is packed
// as it is, byte for byte ('*', '?' and '[' in it are characters); a name that does not
// exist and holds '*' or '?' is a pattern.
// A cabinet holds regular files only: links are packed as the file they point to, other
// kinds are skipped.
// Extraction refuses names that are absolute or hold "..", and paths through links.
// Messages are written to the output buffer, always NUL-terminated and bounded by the
// size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "platform/arcinterface.h"

#ifdef __cplusplus
extern "C" {
#endif

ARC_DECLARE_ENTRIES(Cab);
// Extracts the one entry named on the command line (no verb; switches, "archive",
// "name") into buffer.
ARC_EXPORT ARC_EXTRACTMEM_FN CabExtractMem;

#ifdef __cplusplus
}
#endif
