// The x86 branch converter that 7z archives name "BCJ": the 32-bit relative targets of
// CALL (E8) and JMP (E9) instructions become absolute, so that repeated calls to one
// function repeat the same bytes and compress better. The decoder turns them back; data
// that is not x86 code is left almost untouched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qd::sevenzip {

class X86Encoder {
public:
    // Converts `data[0, size)`, whose first byte is at `position` in the stream, and
    // returns how many bytes are final. The rest (at most four bytes, which may be the
    // start of an instruction) must be given again, followed by more of the stream, or
    // left as they are at the end of the stream.
    size_t Encode(uint8_t* data, size_t size, uint32_t position);

private:
    uint32_t prevMask_ = 0;
    uint32_t prevPos_ = static_cast<uint32_t>(-5);
};

} // namespace qd::sevenzip
