/*
 * Implements X86Encoder::Encode, which scans for E8 and E9 bytes and rewrites each plausible
 * 32-bit relative target as an absolute one: the displacement plus the stream position just past
 * the five-byte instruction. prevMask_ and prevPos_ carry the recent opcode positions from one
 * call to the next, so a stream can be converted over successive calls that each resume at the
 * offset the last call returned.
 */
#include "x86filter.h"

namespace qd::sevenzip {

namespace {

// The most significant byte of a plausible near target: 0x00 forward, 0xFF backward.
bool IsTargetHighByte(uint8_t b) {
    return b == 0x00 || b == 0xFF;
}

} // namespace

size_t X86Encoder::Encode(uint8_t* data, size_t size, uint32_t position) {
    // Which of the last three bytes held an E8/E9 decides whether this one may be the
    // start of an instruction, and which target byte must stay plausible after the
    // conversion.
    static constexpr bool kAllowed[8] = {true, true, true, false, true, false, false, false};
    static constexpr uint32_t kByteOf[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    // With fewer than five bytes no instruction fits, so nothing is final and the state is left
    // untouched.
    if (size < 5) {
        return 0;
    }
    uint32_t prevMask = prevMask_;
    uint32_t prevPos = prevPos_;
    // Caps the distance to the last opcode, so that after a long stretch without one the mask
    // below is cleared.
    if (position - prevPos > 5) {
        prevPos = position - 5;
    }
    const size_t limit = size - 5;
    size_t i = 0;
    while (i <= limit) {
        const uint8_t op = data[i];
        if (op != 0xE8 && op != 0xE9) {
            ++i;
            continue;
        }
        const uint32_t here = position + static_cast<uint32_t>(i);
        const uint32_t gap = here - prevPos;
        prevPos = here;
        // Each byte of distance shifts the mask left once; beyond five bytes the earlier opcodes
        // no longer overlap this one.
        if (gap > 5) {
            prevMask = 0;
        } else {
            for (uint32_t k = 0; k < gap; ++k) {
                prevMask &= 0x77;
                prevMask <<= 1;
            }
        }
        const uint8_t high = data[i + 4];
        if (IsTargetHighByte(high) && kAllowed[(prevMask >> 1) & 7] && (prevMask >> 1) < 0x10) {
            uint32_t src = (uint32_t{high} << 24) | (uint32_t{data[i + 3]} << 16) |
                           (uint32_t{data[i + 2]} << 8) | data[i + 1];
            uint32_t dest = 0;
            // Repeats while the mask names a target byte that is still 0x00 or 0xFF after the
            // addition, flipping the bits below it each time.
            for (;;) {
                dest = src + (here + 5);
                if (prevMask == 0) {
                    break;
                }
                const uint32_t b = kByteOf[prevMask >> 1];
                if (!IsTargetHighByte(static_cast<uint8_t>(dest >> (24 - b * 8)))) {
                    break;
                }
                src = dest ^ ((1u << (32 - b * 8)) - 1);
            }
            // Bit 24 of the result alone sets the stored high byte: 0xFF when it is set and 0x00
            // when it is clear.
            data[i + 4] = static_cast<uint8_t>(~(((dest >> 24) & 1) - 1));
            data[i + 3] = static_cast<uint8_t>(dest >> 16);
            data[i + 2] = static_cast<uint8_t>(dest >> 8);
            data[i + 1] = static_cast<uint8_t>(dest);
            i += 5;
            prevMask = 0;
        } else {
            ++i;
            // A rejected opcode is remembered, and so is a plausible high byte behind it.
            prevMask |= 1;
            if (IsTargetHighByte(high)) {
                prevMask |= 0x10;
            }
        }
    }
    prevMask_ = prevMask;
    prevPos_ = prevPos;
    // Ends at size-4 or later, so at most four trailing bytes are left unconverted for the next
    // call.
    return i;
}

} // namespace qd::sevenzip
