/*
 * Parses an ARJ archive from a RandomSource. FindArchiveStart scans the leading bytes for a
 * CRC-valid basic header whose file type marks a main header. ReadArchive then parses that header
 * and walks the entry headers, each followed by its packed data, until a header of size zero ends
 * the list. ReadHeader checks each header's size and CRC-32, decodes its fixed fields and two
 * strings, checks and skips its extended headers, and records where the data begins. Entry helpers
 * turn the stored name, mode and time into a UTF-8 path, permission bits and Unix seconds.
 */
#include "arjformat.h"

#include "arcnames.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <zlib.h>

namespace qd::arj {

namespace {

// Little-endian: bytes 0x34 0x12 give 0x1234.
uint16_t Le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly `size` bytes at `offset` or throws Truncated.
void ReadExact(RandomSource& src, uint64_t offset, uint8_t* buffer, size_t size, const char* what) {
    // The offset is compared first so that Size() - offset cannot wrap; a ReadAt that returns
    // fewer bytes also counts as truncation.
    if (offset > src.Size() || size > src.Size() - offset ||
        src.ReadAt(offset, buffer, size) != size) {
        throw ArjError(ErrorKind::Truncated, std::string(what) + " runs past the end of the file");
    }
}

// A NUL-terminated string in [pos, end) of `b`; advances `pos` past the NUL.
std::string TakeString(const uint8_t* b, size_t& pos, size_t end, const char* what) {
    // The search is bounded by `end`, so a string without a NUL inside the basic header throws
    // rather than running into the CRC-32 stored after it.
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(b + pos, 0, end - pos));
    if (nul == nullptr) {
        throw ArjError(ErrorKind::BrokenHeader, std::string(what) + " is not terminated");
    }
    std::string s(reinterpret_cast<const char*>(b + pos), static_cast<size_t>(nul - (b + pos)));
    // `pos` moves one past the NUL so the next call starts at the following string: a name "A" at
    // pos 30 leaves pos at 32.
    pos = static_cast<size_t>(nul - b) + 1;
    return s;
}

// Checks the id, size and CRC-32 of the basic header at `offset` without throwing;
// fills `basic` (kMaxBasicHeaderSize bytes) and `size` when it is a header.
bool ProbeBasicHeader(RandomSource& src, uint64_t offset, uint8_t* basic, uint16_t& size) {
    uint8_t head[4];
    // Every failure returns false instead of throwing, because the scan probes many chance matches
    // of the two id bytes.
    if (offset > src.Size() || src.Size() - offset < 4 || src.ReadAt(offset, head, 4) != 4) {
        return false;
    }
    if (head[0] != kHeaderId0 || head[1] != kHeaderId1) {
        return false;
    }
    size = Le16(head + 2);
    // Rejects both the end marker (size 0) and sizes too small for the fixed fields, so only a
    // real header can match.
    if (size < kMinFirstHeaderSize || size > kMaxBasicHeaderSize) {
        return false;
    }
    // 4 bytes of id and size, the basic header, then its 4-byte CRC-32; computed in 64 bits so it
    // cannot wrap.
    const uint64_t need = 4 + uint64_t{size} + 4;
    if (src.Size() - offset < need) {
        return false;
    }
    if (src.ReadAt(offset + 4, basic, size + 4u) != size + 4u) {
        return false;
    }
    // The CRC-32 covers only the basic header bytes, not the id and size before them.
    return Crc32(0, basic, size) == Le32(basic + size);
}

} // namespace

// A read at or past the end returns 0; otherwise the count is clipped to the bytes left: size_ 10,
// offset 8, size 5 copies 2.
size_t MemorySource::ReadAt(uint64_t offset, uint8_t* buffer, size_t size) {
    if (offset >= size_) {
        return 0;
    }
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    std::memcpy(buffer, data_ + offset, n);
    return n;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    uLong c = crc;
    while (size > 0) {
        // zlib's crc32 takes a uInt length, so large buffers are fed in pieces of at most 1 GiB,
        // each continuing from the previous value.
        const uInt n = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        c = crc32(c, data, n);
        data += n;
        size -= n;
    }
    return static_cast<uint32_t>(c);
}

std::optional<Header> ReadHeader(RandomSource& src, uint64_t offset) {
    uint8_t head[4];
    ReadExact(src, offset, head, 4, "a header");
    if (head[0] != kHeaderId0 || head[1] != kHeaderId1) {
        throw ArjError(ErrorKind::BrokenHeader, "a header does not begin with the ARJ id");
    }
    const uint16_t size = Le16(head + 2);
    // A size of 0 is the end marker, which has no CRC-32 or fields after it.
    if (size == 0) {
        return std::nullopt;
    }
    if (size < kMinFirstHeaderSize || size > kMaxBasicHeaderSize) {
        throw ArjError(ErrorKind::BrokenHeader, "a header's size is out of range");
    }
    // Room for the largest basic header plus its CRC-32, so size + 4 always fits.
    uint8_t b[kMaxBasicHeaderSize + 4];
    ReadExact(src, offset + 4, b, size + 4u, "a header");
    if (Crc32(0, b, size) != Le32(b + size)) {
        throw ArjError(ErrorKind::BrokenHeader, "a header's CRC-32 does not match");
    }

    Header h;
    h.offset = offset;
    h.firstHeaderSize = b[0];
    // firstHeaderSize is where the strings begin: it must cover the 30 fixed bytes and lie inside
    // the basic header, or TakeString's range would be wrong.
    if (h.firstHeaderSize < kMinFirstHeaderSize || h.firstHeaderSize > size) {
        throw ArjError(ErrorKind::BrokenHeader, "a header's fixed part does not fit");
    }
    h.version = b[1];
    h.minVersion = b[2];
    h.hostOs = b[3];
    h.flags = b[4];
    h.method = b[5];
    h.fileType = b[6];
    h.dosTime = Le32(b + 8);
    h.packedSize = Le32(b + 12);
    h.originalSize = Le32(b + 16);
    h.crc32 = Le32(b + 20);
    h.filespecPosition = Le16(b + 24);
    h.accessMode = Le16(b + 26);
    h.firstChapter = b[28];
    h.lastChapter = b[29];
    // The extended file position is read only when the flag is set and the fixed part is at least
    // 34 bytes long; otherwise it stays 0.
    if ((h.flags & kFlagExtFile) != 0 && h.firstHeaderSize >= kMinFirstHeaderSize + 4) {
        h.extFilePosition = Le32(b + 30);
    }
    // The name and the comment follow the fixed part back to back, each NUL-terminated.
    size_t pos = h.firstHeaderSize;
    h.name = TakeString(b, pos, size, "a file name");
    h.comment = TakeString(b, pos, size, "a comment");

    // Extended headers: a size, the data and its CRC-32, until a size of 0. They carry
    // nothing this reader uses, but each one's CRC-32 is checked.
    uint64_t at = offset + 4 + size + 4;
    // One buffer is reused for every extended header, resized to its data plus the 4-byte CRC-32.
    std::vector<uint8_t> ext;
    for (;;) {
        uint8_t sz[2];
        ReadExact(src, at, sz, 2, "an extended header");
        at += 2;
        const uint16_t extSize = Le16(sz);
        if (extSize == 0) {
            break;
        }
        ext.resize(extSize + 4u);
        ReadExact(src, at, ext.data(), ext.size(), "an extended header");
        if (Crc32(0, ext.data(), extSize) != Le32(ext.data() + extSize)) {
            throw ArjError(ErrorKind::BrokenHeader, "an extended header's CRC-32 does not match");
        }
        at += ext.size();
    }
    // Past the terminating zero size, which is where an entry's packed data begins.
    h.end = at;
    return h;
}

uint64_t FindArchiveStart(RandomSource& src) {
    // Scan in windows that overlap by one byte, so an id split between two reads is seen.
    constexpr size_t kChunk = 64 * 1024;
    std::vector<uint8_t> buf(kChunk);
    uint8_t basic[kMaxBasicHeaderSize + 4];
    // With the limit at kMaxStubSize + 2, an id that starts at any offset up to kMaxStubSize is
    // still examined.
    const uint64_t total = std::min<uint64_t>(src.Size(), kMaxStubSize + 2);
    // Each window advances by kChunk - 1, so the last byte of one window is the first of the next.
    for (uint64_t base = 0; base + 1 < total; base += kChunk - 1) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, total - base));
        const size_t got = src.ReadAt(base, buf.data(), want);
        for (size_t i = 0; i + 1 < got; ++i) {
            if (buf[i] != kHeaderId0 || buf[i + 1] != kHeaderId1) {
                continue;
            }
            uint16_t size = 0;
            // The two id bytes alone are common in a program stub; the CRC-32 and main-header type
            // checks rule out chance matches.
            if (ProbeBasicHeader(src, base + i, basic, size) &&
                basic[6] == static_cast<uint8_t>(FileType::MainHeader)) {
                return base + i;
            }
        }
        // A short read means the source has ended, so no later window can hold more.
        if (got < want) {
            break;
        }
    }
    throw ArjError(ErrorKind::NotArchive, "no ARJ archive header was found");
}

Archive ReadArchive(RandomSource& src) {
    Archive a;
    // The probed header is parsed again, now with its strings and extended headers checked.
    a.start = FindArchiveStart(src);
    std::optional<Header> main = ReadHeader(src, a.start);
    if (!main) {
        throw ArjError(ErrorKind::BrokenHeader, "the archive has no main header");
    }
    a.main = std::move(*main);
    if ((a.main.flags & kFlagVolume) != 0) {
        throw ArjError(ErrorKind::Unsupported, "multi-volume archives are not supported");
    }
    if (a.main.lastChapter != 0) {
        throw ArjError(ErrorKind::Unsupported, "archives with chapters are not supported");
    }

    uint64_t at = a.main.end;
    for (;;) {
        std::optional<Header> h = ReadHeader(src, at);
        if (!h) {
            // The end marker is the two id bytes and a size of 0, so the archive ends 4 bytes past
            // its offset.
            a.end = at + 4;
            break;
        }
        // A nonzero extFilePosition marks a part of a file that began in another volume.
        if ((h->flags & kFlagVolume) != 0 ||
            ((h->flags & kFlagExtFile) != 0 && h->extFilePosition != 0)) {
            throw ArjError(ErrorKind::Unsupported, "an entry continues in another volume");
        }
        if (h->fileType == static_cast<uint8_t>(FileType::ChapterLabel) || h->firstChapter != 0 ||
            h->lastChapter != 0) {
            throw ArjError(ErrorKind::Unsupported, "archives with chapters are not supported");
        }
        if (h->fileType == static_cast<uint8_t>(FileType::MainHeader)) {
            throw ArjError(ErrorKind::BrokenHeader, "a second main header inside the archive");
        }
        Entry e;
        e.dataOffset = h->end;
        e.header = std::move(*h);
        // Compared against the bytes left after the header, so dataOffset + packedSize cannot
        // overflow; dataOffset is inside the file because ReadHeader's reads succeeded up to it.
        if (e.header.packedSize > src.Size() - e.dataOffset) {
            throw ArjError(ErrorKind::Truncated, "an entry's data runs past the end of the file");
        }
        // The next header follows the packed data directly.
        at = e.dataOffset + e.header.packedSize;
        a.entries.push_back(std::move(e));
    }
    return a;
}

std::string Entry::Path() const {
    // Characters first, separators second: in CP932 a character's second byte may be
    // 0x5C, the byte of '\'.
    std::string p = arc::NameToUtf8(header.name);
    // Without PATHSYM the separators are DOS backslashes and become '/'; with it they are left as
    // stored.
    if ((header.flags & kFlagPathSym) == 0) {
        std::replace(p.begin(), p.end(), '\\', '/');
    }
    return p;
}

std::optional<uint16_t> Entry::UnixPermissions() const {
    if (header.hostOs == kHostUnix || header.hostOs == kHostNext) {
        return static_cast<uint16_t>(header.accessMode & 07777);
    }
    return std::nullopt;
}

int64_t Entry::ModificationTime() const {
    // Unix hosts store seconds since 1970 in this field, so it is returned unchanged.
    if (header.hostOs == kHostUnix) {
        return header.dosTime;
    }
    const DosTime d = SplitDosTime(header.dosTime);
    std::tm t{};
    t.tm_year = d.year - 1900;
    t.tm_mon = d.month - 1;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    // -1 lets mktime choose daylight saving for the local zone; mktime returns -1 for a time it
    // cannot represent.
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

// Bits 25-31 are years since 1980, 21-24 the month, 16-20 the day, 11-15 the hour, 5-10 the
// minute, 0-4 the seconds halved: a low field of 29 gives 58 seconds.
DosTime SplitDosTime(uint32_t t) {
    return DosTime{static_cast<int>(1980 + ((t >> 25) & 0x7F)), static_cast<int>((t >> 21) & 0x0F),
                   static_cast<int>((t >> 16) & 0x1F),          static_cast<int>((t >> 11) & 0x1F),
                   static_cast<int>((t >> 5) & 0x3F),           static_cast<int>((t & 0x1F) * 2)};
}

} // namespace qd::arj
