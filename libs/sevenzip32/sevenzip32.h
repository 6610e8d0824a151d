// lib7-zip32.so: a 7z archiver library with the common archiver interface, on
// libarchive.
//
// The command entry SevenZip(window, command line, output buffer, buffer size)
// understands
//   verb [switches] "archive" ["file" ... | "@response file"]
// Unquoted words before the archive name that begin with '-' are switches (and the
// quoted "-w<dir>/", "-o<dir>/" and "-x!<pattern>"); the first other word is the
// archive, and the words after it are names. The verbs:
//   a, u  add the files to the archive, replacing entries of the same name (folders are
//         packed with their contents); a new archive is written to a temporary file
//         beside the old one, with the old entries copied over, and renamed into place,
//         so a failed or cancelled command leaves the old archive as it was
//   d     delete the entries matching the names (the archive is rewritten the same way)
//   x     extract below the -o folder (or the current one) with the stored folders;
//   e     the same without folders
//   t     test every entry (headers and data);  l  list the entries into the buffer
// Switches: -o<dir> names are taken relative to (a, u) or extracted below (x, e) that
// folder; -x!<pattern> leaves matching names out; -aoa replaces existing files, -aos
// keeps them, -aou writes the entry under the first free name_N.ext; -y replaces
// existing files when no -ao switch is given; without either, existing files are kept.
// -r- packs a folder given without its contents and matches patterns in their own
// folder only (-r, the default, walks both); -w<dir>/ writes the new archive in that
// folder (it must be on the archive's file system); -hide (no window is ever shown);
// -ms=off is accepted, though all data goes into one block. Any other switch, or one
// given with a verb it does nothing for, is refused with ARC_ERROR_COMMAND_NAME.
// Words are split at blanks outside double quotes; a backslash is an ordinary character.
// A quoted word is a name, whatever it begins with; a quoted "@list" reads the response
// file "list" only when no file named "@list" exists. A file name that exists is packed
// as it is, byte for byte ('*', '?' and '[' in it are characters); a name that does not
// exist and holds '*' or '?' is a pattern.
// Extraction refuses names that are absolute or hold "..", links that point outside the
// folder, and paths through links.
// Messages are written to the output buffer, always NUL-terminated and bounded by the
// size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "platform/arcinterface.h"

#ifdef __cplusplus
extern "C" {
#endif

ARC_DECLARE_ENTRIES(SevenZip);

#ifdef __cplusplus
}
#endif
