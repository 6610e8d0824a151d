/*
 * Turns the raw name bytes of an archive entry into UTF-8. Bytes that are already valid UTF-8 are
 * kept as they are. Otherwise the name is converted as a whole from CP932, then optionally from
 * CP437, and as a last resort character by character with '?' marking bytes that cannot be read.
 * ToUtf8 wraps one iconv descriptor for those conversions, and UTF-16LE names are decoded by hand.
 */
#include "arcnames.h"

#include <algorithm>
#include <cstdint>
#include <iconv.h>
#include <initializer_list>

namespace qd::arc {

namespace {

// One iconv conversion into UTF-8, open for the life of the object.
class ToUtf8 {
public:
    // The first of the names the C library knows.
    explicit ToUtf8(std::initializer_list<const char*> from) {
        // Each name is tried in turn; if none opens, cd_ stays -1, Ok is false and every Append
        // fails.
        for (const char* name : from) {
            cd_ = iconv_open("UTF-8", name);
            if (Ok())
                break;
        }
    }
    ~ToUtf8() {
        if (Ok())
            iconv_close(cd_);
    }
    ToUtf8(const ToUtf8&) = delete;
    ToUtf8& operator=(const ToUtf8&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Appends the bytes converted; false (and nothing appended) when they are not
    // whole characters of the code page.
    bool Append(std::string_view in, std::string& out) {
        if (!Ok())
            return false;
        // Resets the shift state, so that an earlier failed conversion leaves nothing behind.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string buf(in.size() * 4 + 16, '\0');
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        // Input left unconverted counts as failure, including a trailing incomplete character; the
        // last call flushes any pending output.
        if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0 ||
            iconv(cd_, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
            return false;
        // Only reached on success, so out is untouched when false is returned.
        out.append(buf.data(), buf.size() - dstLeft);
        return true;
    }

private:
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

bool IsCp932Lead(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsCp932Trail(uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// CP932 character by character: ASCII stays, a byte or two-byte place that holds no
// character becomes one '?' a byte. A lead byte takes the next byte as its second even
// when the two hold no character, so that a 0x5C there never separates.
std::string MarkedCp932(std::string_view bytes, ToUtf8& cp932) {
    std::string out;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b < 0x80) {
            out.push_back(bytes[i++]);
            continue;
        }
        // A pair is taken only when a lead byte is followed by a valid trail byte: 0x83 0x5C is
        // one two-byte place, while a lone 0xA0 is one byte.
        const size_t n = IsCp932Lead(b) && i + 1 < bytes.size() &&
                                 IsCp932Trail(static_cast<uint8_t>(bytes[i + 1]))
                             ? 2
                             : 1;
        if (!cp932.Append(bytes.substr(i, n), out))
            out.append(n, '?');
        i += n;
    }
    return out;
}

void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

bool IsUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(s[i]);
        int extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Fewer than `extra` bytes remain after the lead byte, for example 0xE3 as the
        // second-to-last byte.
        if (n - i <= static_cast<size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<uint8_t>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (0xC0 0x80 decodes to 0, below 0x80), values above 0x10FFFF and
        // surrogate code points.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::string NameToUtf8(std::string_view bytes, Otherwise otherwise) {
    if (IsUtf8(bytes))
        return std::string(bytes);
    // glibc's CP932 maps 0x5C to '\' and no two-byte character to an ASCII one.
    ToUtf8 cp932({"CP932", "WINDOWS-31J"});
    std::string out;
    // The whole name is tried first; only if that fails does the code fall back.
    if (cp932.Append(bytes, out))
        return out;
    if (otherwise == Otherwise::Cp437) {
        ToUtf8 cp437({"CP437", "IBM437"});
        if (cp437.Append(bytes, out))
            return out;
    }
    // Cannot fail: every byte becomes either converted text or a '?'.
    return MarkedCp932(bytes, cp932);
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    auto unit = [&bytes](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]) |
                                     (static_cast<uint8_t>(bytes[at + 1]) << 8));
    };
    size_t i = 0;
    // Each step needs a whole 16-bit unit; a zero unit ends the name early.
    while (i + 1 < bytes.size()) {
        const uint32_t u = unit(i);
        if (u == 0)
            return out;
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
                i += 4;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            out += "??";
        else
            AppendUtf8(u, out);
        i += 2;
    }
    // A final odd byte that cannot form a unit is marked with '?'.
    if (i < bytes.size())
        out.push_back('?');
    return out;
}

std::string SlashSeparators(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string ZipCabName(std::string_view bytes) {
    // Backslashes are replaced only after conversion, so a 0x5C that CP932 turns into '\' also
    // becomes a separator.
    return SlashSeparators(NameToUtf8(bytes, Otherwise::Cp437));
}

} // namespace qd::arc
