// Decoding of ARJ entry data: method 0 (stored), methods 1-3 (LZ77 with static Huffman
// blocks, decoded by the LHA codec's block decoder) and method 4 (LZSS with fixed
// prefix codes), with the entry's CRC-32 checked at the end.
#pragma once

#include "arjformat.h"
#include "codec.h"

namespace qd::arj {

// The receiver of decoded bytes is the LHA codec's, so that methods 1-3 write straight
// into it. It may throw to stop (for example on cancel).
using ByteSink = qd::lha::ByteSink;

// History the decoder of methods 1-3 keeps, in bits: 64 KiB, well above the 26 KiB the
// ARJ archivers use and the 32 KiB some others write.
constexpr int kMethod1DictionaryBits = 16;

// Whether the data of `e` can be decoded here (methods 0-4, not encrypted). Directories
// and labels have no data and are decodable as nothing.
bool CanDecode(const Entry& e);

// Decodes the data of `e` from `src` into `out` and checks its CRC-32 against the header.
// Throws ArjError: Unsupported for encrypted entries and unknown methods, Truncated,
// BrokenData for data that cannot be decoded or that does not give the original size,
// DataCrc for a CRC-32 mismatch (after all bytes were handed to `out`).
void DecodeEntry(RandomSource& src, const Entry& e, ByteSink& out);

} // namespace qd::arj
