/*
 * Converts integer text to 32- and 64-bit values and back, and gives hex digit values. TryStrToInt
 * and TryStrToInt64 share Parse, each passing the positive limit of its type. Parse returns sign
 * and magnitude separately, so the negative extreme, one beyond the positive limit, still fits.
 * StrToInt throws on failure and StrToIntDef falls back to a default.
 */
#include "platform/intconv.h"

#include <limits>

#include "platform/exceptions.h"

namespace qd {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

// Parses the classic integer text into a value whose magnitude may not exceed
// maxPositive (maxPositive + 1 for a negative value).
bool Parse(const std::string& text, uint64_t maxPositive, bool& negative, uint64_t& magnitude) {
    size_t i = 0;
    const size_t n = text.size();
    // Only spaces are skipped, not tabs, and only before the sign; the sign may precede either hex
    // prefix, so "-$FF" is -255.
    while (i < n && text[i] == ' ')
        ++i;
    negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int radix = 10;
    if (i < n && text[i] == '$') {
        radix = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        radix = 16;
        i += 2;
    }
    // Nothing left after the sign or prefix, as in "", "-" or "0x", fails.
    if (i >= n)
        return false;
    const uint64_t limit = negative ? maxPositive + 1 : maxPositive;
    uint64_t v = 0;
    for (; i < n; ++i) {
        const int d = radix == 16 ? HexDigit(text[i])
                                  : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0)
            return false;
        // Rejects when v * radix + d would pass limit, tested without overflow. For "2147483648"
        // as int32 the limit is 2147483647: at v = 214748364, d = 8, (2147483647 - 8) / 10 =
        // 214748363, so it fails; with a leading '-' the limit is 2147483648 and it passes.
        if (v > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix))
            return false;
        v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
    }
    magnitude = v;
    return true;
}

} // namespace

bool TryStrToInt(const std::string& text, int32_t& out) {
    bool negative;
    uint64_t magnitude;
    if (!Parse(text, static_cast<uint64_t>(std::numeric_limits<int32_t>::max()), negative,
               magnitude))
        return false;
    // A magnitude up to 2^31 fits int64, so negating it is exact and -2147483648 survives the
    // narrowing; on failure out was left untouched.
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    out = static_cast<int32_t>(v);
    return true;
}

int32_t StrToInt(const std::string& text) {
    int32_t v;
    if (!TryStrToInt(text, v))
        throw EConvertError(QD_TR("IntConv", "'%1' is not a valid integer value").Arg(text));
    return v;
}

int32_t StrToIntDef(const std::string& text, int32_t def) {
    int32_t v;
    return TryStrToInt(text, v) ? v : def;
}

bool TryStrToInt64(const std::string& text, int64_t& out) {
    bool negative;
    uint64_t magnitude;
    if (!Parse(text, static_cast<uint64_t>(std::numeric_limits<int64_t>::max()), negative,
               magnitude))
        return false;
    // A magnitude of 2^63 has no positive int64 counterpart, so it maps straight to the minimum.
    if (negative)
        out = magnitude == static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1
                  ? std::numeric_limits<int64_t>::min()
                  : -static_cast<int64_t>(magnitude);
    else
        out = static_cast<int64_t>(magnitude);
    return true;
}

// Decimal with a '-' for negatives, which TryStrToInt64 reads back for every int64 value.
std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

} // namespace qd
