// libunrar32.so: a RAR reading library (RAR 1.5 to 4 and RAR 5 archives) with the common
// archiver interface, on libarchive. It never creates or changes an archive.
//
// The command entry Unrar(window, command line, output buffer, buffer size) understands
//   verb [switches] "archive" ["dir/"] ["name" ... | "@response file"]
// Unquoted words before the archive name that begin with '-' are switches; the first other word
// is the archive; a word right after it that ends in '/' is the output folder. The verbs:
//   -x  extract below the output folder (or the current one) with the stored folders;
//   -e  the same without folders; every entry or those matching the names
//   -t  test every entry;  -l  list the entries into the buffer
// Switches: -y replaces existing files; otherwise -u keeps them, and without either they
// are replaced. Any other switch (-s among them), or -y with a verb that does not
// extract, is refused with ARC_ERROR_COMMAND_NAME. Extraction refuses names that are
// absolute or hold "..", links that point outside the folder, and paths through links.
// Messages are written to the output buffer, always NUL-terminated and bounded by the
// size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "platform/arcinterface.h"

#ifdef __cplusplus
extern "C" {
#endif

ARC_DECLARE_ENTRIES(Unrar);
// Extracts the one entry named on the command line (no verb; switches, "archive",
// "name") into buffer.
ARC_EXPORT ARC_EXTRACTMEM_FN UnrarExtractMem;

#ifdef __cplusplus
}
#endif
