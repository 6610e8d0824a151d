// The names stored in archives turned into UTF-8, by one rule for every reader (LHA, ARJ,
// ZIP, CAB).
//
// A name's bytes are read as characters first, and its separators are found among the
// characters afterwards: in CP932, the code page of names made on Japanese Windows, the
// second byte of many characters is 0x5C, the byte of '\' (表 is 0x95 0x5C, ソ 0x83 0x5C).
// No reading here makes a '/', '\' or '.' out of bytes that are not that very character,
// so a decoded name holds no separator, ".." or leading '/' that its bytes did not hold.
#pragma once

#include <string>
#include <string_view>

namespace qd::arc {

// What a name becomes that is neither UTF-8 nor CP932.
enum class Otherwise {
    // Read as CP932 where it can be: each byte that is no part of a CP932 character shows
    // as '?' (both bytes of a two-byte place that holds no character), the rest stays.
    MarkBytes,
    // Read as CP437, the ZIP default, which gives every byte a character.
    Cp437,
};

// True when the bytes are UTF-8 (shortest forms only, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view bytes);

// A stored name in UTF-8: valid UTF-8 stays as it is, a name that reads whole as CP932 is
// read so, and any other is read as `otherwise` says.
std::string NameToUtf8(std::string_view bytes, Otherwise otherwise = Otherwise::MarkBytes);

// UTF-16LE to UTF-8. A unit that is no character (a lone surrogate) shows as "??", a last
// odd byte as '?'; a NUL unit ends the text.
std::string Utf16LeToUtf8(std::string_view bytes);

// The name with each '\' made '/'.
std::string SlashSeparators(std::string name);

// A ZIP or CAB entry's name as libarchive or libzip gives it: a name the archive marks as
// UTF-8 (the UTF-8 flag, ZIP's Info-ZIP Unicode path field, the CAB entry's UTF attribute)
// comes from them as UTF-8 already; any other keeps its bytes, which are read as
// NameToUtf8 with CP437 last. Both '/' and '\' separate; the result has '/' only.
std::string ZipCabName(std::string_view bytes);

} // namespace qd::arc
