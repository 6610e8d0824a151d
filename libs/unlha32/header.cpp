#include "header.h"

#include "arcnames.h"
#include "codec.h"
#include "unlha32.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace qd::lha {

namespace {

constexpr uint64_t kMaxHeaderBytes = 1u << 20; // bound for level 1 and 3 extensions
constexpr uint64_t kStubScanBytes = 4u << 20;  // how far a program stub is searched
// What checking the places that look like a header behind a program stub may read in all:
// a crafted stub full of such places would otherwise cost up to a header's bound each.
constexpr uint64_t kStubProbeBytes = 16u << 20;

// Bytes read through ReadAt on this thread while a stub is searched; null otherwise.
thread_local uint64_t* tReadCount = nullptr;

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const uint8_t* p) {
    return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = static_cast<uint8_t>(x);
    v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) {
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
    }
}

bool ReadAt(FILE* f, uint64_t pos, void* buf, size_t n) {
    if (tReadCount != nullptr) {
        *tReadCount += n;
    }
    if (fseeko(f, static_cast<off_t>(pos), SEEK_SET) != 0) {
        return false;
    }
    return fread(buf, 1, n, f) == n;
}

bool KnownMethodShape(const uint8_t* m) {
    return m[0] == '-' && m[1] == 'l' && (m[2] == 'h' || m[2] == 'z') && m[4] == '-';
}

// The text of a stored name part in UTF-8: 0xFF separators (never part of a CP932 or
// UTF-8 character) become '/', then the bytes are read by the common name rule.
std::string BytesToUtf8(const std::string& raw) {
    std::string s = raw;
    std::replace(s.begin(), s.end(), '\xFF', '/');
    return arc::NameToUtf8(s);
}

// The UTF-16LE folder name of the 0x45 extension: the unit 0xFFFF separates its parts.
std::string Utf16DirToUtf8(const std::string& raw) {
    std::string out;
    size_t from = 0;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) {
        if (static_cast<uint8_t>(raw[i]) == 0xFF && static_cast<uint8_t>(raw[i + 1]) == 0xFF) {
            out += arc::Utf16LeToUtf8(std::string_view(raw).substr(from, i - from)) + "/";
            from = i + 2;
        }
    }
    return out + arc::Utf16LeToUtf8(std::string_view(raw).substr(from));
}

struct Ext {
    std::string fileName;
    bool hasFileName = false;
    std::string dirName;
    bool hasDir = false;
    std::string fileName16; // UTF-16LE names of the 0x44 and 0x45 extensions
    bool hasFileName16 = false;
    std::string dirName16;
    bool hasDir16 = false;
    bool hasCrc = false;
    size_t crcOffset = 0; // offset of the CRC field within the header buffer
    uint16_t headerCrc = 0;
    bool hasSize64 = false;
    uint64_t packed64 = 0, orig64 = 0;
    bool hasUnixTime = false;
    uint32_t unixTime = 0;
};

// Parses one extension header's body; `at` is its offset in `hdr` (for the CRC field).
bool ParseExt(const uint8_t* p, size_t len, size_t at, EntryHeader& h, Ext& x) {
    if (len < 1) {
        return false;
    }
    uint8_t type = p[0];
    const uint8_t* d = p + 1;
    size_t n = len - 1;
    switch (type) {
    case 0x00:
        if (n >= 2) {
            x.hasCrc = true;
            x.headerCrc = Get16(d);
            x.crcOffset = at + 1;
        }
        break;
    case 0x01:
        x.fileName.assign(reinterpret_cast<const char*>(d), n);
        x.hasFileName = true;
        break;
    case 0x02:
        x.dirName.assign(reinterpret_cast<const char*>(d), n);
        x.hasDir = true;
        break;
    case 0x40:
        if (n >= 2) {
            h.attr = static_cast<uint8_t>(Get16(d));
        }
        break;
    case 0x41:
        if (n >= 24) {
            h.hasWinTimes = true;
            h.winCreate = Get64(d);
            h.winWrite = Get64(d + 8);
            h.winAccess = Get64(d + 16);
        }
        break;
    case 0x42:
        if (n >= 16) {
            x.hasSize64 = true;
            x.packed64 = Get64(d);
            x.orig64 = Get64(d + 8);
        }
        break;
    case 0x44:
        x.fileName16.assign(reinterpret_cast<const char*>(d), n);
        x.hasFileName16 = true;
        break;
    case 0x45:
        x.dirName16.assign(reinterpret_cast<const char*>(d), n);
        x.hasDir16 = true;
        break;
    case 0x50:
        if (n >= 2) {
            h.hasMode = true;
            h.mode = Get16(d);
        }
        break;
    case 0x54:
        if (n >= 4) {
            x.hasUnixTime = true;
            x.unixTime = Get32(d);
        }
        break;
    default:
        break;
    }
    return true;
}

// Walks a chain of extension headers held in `buf` from `at`, each ending with a
// `sizeBytes`-byte size of the next one. Returns false when a size leaves the buffer.
bool WalkExt(const std::vector<uint8_t>& buf, size_t at, uint64_t first, int sizeBytes,
             EntryHeader& h, Ext& x) {
    uint64_t size = first;
    while (size != 0) {
        if (size < static_cast<uint64_t>(1 + sizeBytes) || at + size > buf.size()) {
            return false;
        }
        if (!ParseExt(&buf[at], static_cast<size_t>(size) - sizeBytes, at, h, x)) {
            return false;
        }
        const uint8_t* next = &buf[at + size - sizeBytes];
        at += static_cast<size_t>(size);
        size = sizeBytes == 2 ? Get16(next) : Get32(next);
    }
    return true;
}

// The entry's name in UTF-8 with '/' separators. The folder (0x02, 0xFF separators) and
// the file name (0x01, or the base header's name) are bytes; the 0x45 and 0x44 extensions
// hold the same parts in UTF-16LE and win where they are present: they keep every
// character, also those the code page of the byte names lacks. Each part is read into
// characters before they are joined, and a name from a system other than Unix separates
// with '\' too, which is seen among the characters.
std::string EntryName(const Ext& x, const std::string& baseName, uint8_t osId) {
    std::string name = x.hasDir16 ? Utf16DirToUtf8(x.dirName16)
                       : x.hasDir ? BytesToUtf8(x.dirName)
                                  : "";
    if (!name.empty() && name.back() != '/' && name.back() != '\\')
        name.push_back('/');
    name += x.hasFileName16 ? arc::Utf16LeToUtf8(x.fileName16)
                            : BytesToUtf8(x.hasFileName ? x.fileName : baseName);
    return osId == 'U' ? name : arc::SlashSeparators(name);
}

void FinishNames(EntryHeader& h, const Ext& x, const std::string& baseName) {
    std::string name = EntryName(x, baseName, h.osId);
    h.isDir = std::strcmp(h.method, "-lhd-") == 0;
    if (h.hasMode && (h.mode & 0xF000) == 0xA000) {
        size_t bar = name.find('|');
        if (bar != std::string::npos) {
            h.isSymlink = true;
            h.isDir = false;
            // The target is a path of the format like the name, whatever system wrote
            // it: a backslash separates its parts as 0xFF does (already '/' here).
            // Whether it stays inside the output folder is checked where the link is made.
            h.linkTarget = name.substr(bar + 1);
            std::replace(h.linkTarget.begin(), h.linkTarget.end(), '\\', '/');
            name.resize(bar);
        }
    }
    while (name.size() > 1 && name.back() == '/') {
        name.pop_back();
    }
    h.name = name;
}

ReadResult Fail(int& error, int code) {
    error = code;
    return ReadResult::Error;
}

} // namespace

int64_t DosToUnix(uint16_t date, uint16_t time) {
    struct tm tm {};
    tm.tm_year = ((date >> 9) & 0x7F) + 80;
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = (time >> 11) & 0x1F;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    if (tm.tm_mon < 0) {
        tm.tm_mon = 0;
    }
    if (tm.tm_mday == 0) {
        tm.tm_mday = 1;
    }
    time_t t = mktime(&tm);
    return t == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

void UnixToDos(int64_t t, uint16_t& date, uint16_t& time) {
    time_t tt = static_cast<time_t>(t);
    struct tm tm {};
    if (localtime_r(&tt, &tm) == nullptr || tm.tm_year < 80) {
        date = (1 << 5) | 1; // 1980-01-01
        time = 0;
        return;
    }
    if (tm.tm_year > 207) {
        tm.tm_year = 207;
    }
    date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

ReadResult ReadHeader(FILE* f, uint64_t pos, uint64_t fileSize, EntryHeader& h, int& error) {
    h = EntryHeader();
    h.headerPos = pos;
    if (pos >= fileSize) {
        return ReadResult::End; // an archive may lack the end mark
    }
    uint8_t first = 0;
    if (!ReadAt(f, pos, &first, 1)) {
        return Fail(error, UNLHA_ERROR_CANNOT_READ);
    }
    if (first == 0) {
        return ReadResult::End;
    }
    if (fileSize - pos < 22) {
        return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
    }
    uint8_t base[28] = {};
    size_t baseLen = static_cast<size_t>(std::min<uint64_t>(sizeof(base), fileSize - pos));
    if (!ReadAt(f, pos, base, baseLen)) {
        return Fail(error, UNLHA_ERROR_CANNOT_READ);
    }
    if (!KnownMethodShape(base + 2)) {
        return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
    }
    std::memcpy(h.method, base + 2, 5);
    h.method[5] = 0;
    h.level = base[20];
    Ext x;
    std::string baseName;
    std::vector<uint8_t> hdr;

    if (h.level == 0 || h.level == 1) {
        size_t hsize = base[0];
        size_t total = hsize + 2;
        if (total < 24 || pos + total > fileSize) {
            return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
        }
        hdr.resize(total);
        if (!ReadAt(f, pos, hdr.data(), total)) {
            return Fail(error, UNLHA_ERROR_CANNOT_READ);
        }
        uint8_t sum = 0;
        for (size_t i = 2; i < total; ++i) {
            sum = static_cast<uint8_t>(sum + hdr[i]);
        }
        if (sum != hdr[1]) {
            return Fail(error, UNLHA_ERROR_HEADER_CRC);
        }
        uint32_t skip = Get32(&hdr[7]);
        h.origSize = Get32(&hdr[11]);
        h.dosTime = Get16(&hdr[15]);
        h.dosDate = Get16(&hdr[17]);
        h.attr = hdr[19];
        size_t nameLen = hdr[21];
        if (22 + nameLen + 2 > total) {
            return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
        }
        baseName.assign(reinterpret_cast<const char*>(&hdr[22]), nameLen);
        h.crc = Get16(&hdr[22 + nameLen]);
        size_t after = 24 + nameLen; // first byte after the CRC
        h.mtime = DosToUnix(h.dosDate, h.dosTime);
        if (h.level == 0) {
            h.headerSize = total;
            h.packedSize = skip;
            if (after < total) {
                h.osId = hdr[after];
                // Unix extension of level 0: OS id, version, time, mode, uid, gid.
                if (h.osId == 'U' && total - after >= 12) {
                    h.mtime = static_cast<int64_t>(Get32(&hdr[after + 2]));
                    h.hasMode = true;
                    h.mode = Get16(&hdr[after + 6]);
                }
            }
        } else {
            if (after + 3 > total) {
                return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
            }
            h.osId = hdr[after];
            uint64_t extSize = Get16(&hdr[total - 2]);
            // Extension headers follow the base header and count in the skip size.
            uint64_t extTotal = 0;
            std::vector<uint8_t> ext;
            uint64_t at = pos + total;
            while (extSize != 0) {
                if (extSize < 3 || extTotal + extSize > kMaxHeaderBytes ||
                    at + extSize > fileSize) {
                    return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
                }
                size_t old = ext.size();
                ext.resize(old + static_cast<size_t>(extSize));
                if (!ReadAt(f, at, &ext[old], static_cast<size_t>(extSize))) {
                    return Fail(error, UNLHA_ERROR_CANNOT_READ);
                }
                if (!ParseExt(&ext[old], static_cast<size_t>(extSize) - 2, 0, h, x)) {
                    return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
                }
                at += extSize;
                extTotal += extSize;
                extSize = Get16(&ext[ext.size() - 2]);
            }
            if (extTotal > skip) {
                return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
            }
            h.headerSize = total + extTotal;
            h.packedSize = skip - extTotal;
            if (x.hasUnixTime) {
                h.mtime = x.unixTime;
            }
            x.hasCrc = false; // a level-1 header CRC covers bytes we do not keep
        }
    } else if (h.level == 2) {
        size_t total = Get16(base);
        if (total < 26 || pos + total > fileSize) {
            return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
        }
        hdr.resize(total);
        if (!ReadAt(f, pos, hdr.data(), total)) {
            return Fail(error, UNLHA_ERROR_CANNOT_READ);
        }
        h.packedSize = Get32(&hdr[7]);
        h.origSize = Get32(&hdr[11]);
        h.mtime = static_cast<int64_t>(Get32(&hdr[15]));
        h.attr = hdr[19];
        h.crc = Get16(&hdr[21]);
        h.osId = hdr[23];
        if (!WalkExt(hdr, 26, Get16(&hdr[24]), 2, h, x)) {
            return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
        }
        h.headerSize = total;
    } else if (h.level == 3) {
        if (Get16(base) != 4 || baseLen < 28) {
            return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
        }
        uint64_t total = Get32(&base[24]);
        if (total < 32 || total > kMaxHeaderBytes || pos + total > fileSize) {
            return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
        }
        hdr.resize(static_cast<size_t>(total));
        if (!ReadAt(f, pos, hdr.data(), hdr.size())) {
            return Fail(error, UNLHA_ERROR_CANNOT_READ);
        }
        h.packedSize = Get32(&hdr[7]);
        h.origSize = Get32(&hdr[11]);
        h.mtime = static_cast<int64_t>(Get32(&hdr[15]));
        h.attr = hdr[19];
        h.crc = Get16(&hdr[21]);
        h.osId = hdr[23];
        if (!WalkExt(hdr, 32, Get32(&hdr[28]), 4, h, x)) {
            return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
        }
        h.headerSize = total;
    } else {
        return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
    }

    if (x.hasCrc) {
        std::vector<uint8_t> copy(hdr);
        copy[x.crcOffset] = 0;
        copy[x.crcOffset + 1] = 0;
        if (Crc16(0, copy.data(), copy.size()) != x.headerCrc) {
            return Fail(error, UNLHA_ERROR_HEADER_CRC);
        }
    }
    if (x.hasSize64) {
        h.packedSize = x.packed64;
        h.origSize = x.orig64;
    }
    h.dataPos = pos + h.headerSize;
    if (h.dataPos > fileSize || h.packedSize > fileSize - h.dataPos) {
        return Fail(error, UNLHA_ERROR_HEADER_BROKEN);
    }
    if (h.level >= 2) {
        UnixToDos(h.mtime, h.dosDate, h.dosTime);
    }
    FinishNames(h, x, baseName);
    return ReadResult::Entry;
}

bool LooksLikeHeader(FILE* f, uint64_t pos, uint64_t fileSize) {
    EntryHeader h;
    int error = 0;
    if (ReadHeader(f, pos, fileSize, h, error) != ReadResult::Entry) {
        return false;
    }
    // The next thing must be another header, the end mark or the end of the file.
    uint64_t next = h.dataPos + h.packedSize;
    if (next >= fileSize) {
        return true;
    }
    EntryHeader n;
    return ReadHeader(f, next, fileSize, n, error) != ReadResult::Error;
}

bool FindArchiveStart(FILE* f, uint64_t fileSize, uint64_t& start, uint64_t* bytesRead) {
    uint64_t count = 0;
    struct Counting {
        uint64_t* saved;
        explicit Counting(uint64_t* c) : saved(tReadCount) { tReadCount = c; }
        ~Counting() { tReadCount = saved; }
    } counting(&count);
    struct Report {
        uint64_t& count;
        uint64_t* out;
        ~Report() {
            if (out != nullptr) {
                *out = count;
            }
        }
    } report{count, bytesRead};

    if (fileSize < 22) {
        return false;
    }
    if (LooksLikeHeader(f, 0, fileSize)) {
        start = 0;
        return true;
    }
    // A self-extracting archive: a program (MZ or ELF) followed by the archive.
    uint8_t magic[4] = {};
    if (!ReadAt(f, 0, magic, 4)) {
        return false;
    }
    bool program = (magic[0] == 'M' && magic[1] == 'Z') ||
                   (magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F');
    if (!program) {
        return false;
    }
    const uint64_t limit = std::min(fileSize, kStubScanBytes);
    std::vector<uint8_t> chunk(65536 + 8);
    uint64_t probed = 0; // bytes read by the checks of candidate places
    for (uint64_t off = 0; off + 7 <= limit; off += 65536) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), fileSize - off));
        if (!ReadAt(f, off, chunk.data(), n)) {
            return false;
        }
        for (size_t i = 0; i + 7 <= n && i < 65536; ++i) {
            // The method "-lh?-" sits two bytes into a header.
            if (chunk[i + 2] == '-' && chunk[i + 3] == 'l' && chunk[i + 6] == '-' &&
                (chunk[i + 4] == 'h' || chunk[i + 4] == 'z') && off + i > 0) {
                if (probed >= kStubProbeBytes) {
                    return false; // too many places that only look like a header
                }
                const uint64_t before = count;
                const bool found = LooksLikeHeader(f, off + i, fileSize);
                probed += count - before;
                if (found) {
                    start = off + i;
                    return true;
                }
            }
        }
    }
    return false;
}

std::vector<uint8_t> BuildLevel2Header(const NewEntry& e, bool largeSizes) {
    std::string dir, file;
    std::string name = e.name;
    if (e.isSymlink) {
        name += "|" + e.linkTarget;
    }
    if (e.isDir) {
        dir = name;
    } else {
        size_t slash = e.name.rfind('/');
        if (slash != std::string::npos) {
            dir = name.substr(0, slash);
            file = name.substr(slash + 1);
        } else {
            file = name;
        }
    }
    std::string dirField;
    if (!dir.empty()) {
        dirField = dir;
        for (char& c : dirField) {
            if (c == '/') {
                c = '\xFF';
            }
        }
        dirField.push_back('\xFF');
    }

    std::vector<uint8_t> h(26, 0);
    auto addExt = [&h](uint8_t type, const std::string& data) {
        // The previous "next size" field is the last two bytes written so far.
        size_t size = 1 + data.size() + 2;
        Put16(h, h.size() - 2, static_cast<uint16_t>(size));
        h.push_back(type);
        h.insert(h.end(), data.begin(), data.end());
        h.push_back(0);
        h.push_back(0);
    };
    addExt(0x00, std::string(2, '\0'));
    addExt(0x01, file);
    if (!dirField.empty()) {
        addExt(0x02, dirField);
    }
    std::string mode(2, '\0');
    mode[0] = static_cast<char>(e.mode & 0xFF);
    mode[1] = static_cast<char>(e.mode >> 8);
    addExt(0x50, mode);
    if (largeSizes) {
        std::string sizes(16, '\0');
        for (int i = 0; i < 8; ++i) {
            sizes[i] = static_cast<char>(e.packedSize >> (8 * i));
            sizes[8 + i] = static_cast<char>(e.origSize >> (8 * i));
        }
        addExt(0x42, sizes);
    }
    // A total whose low byte is 0 would read as the end mark: add one padding byte.
    if ((h.size() & 0xFF) == 0) {
        h.push_back(0);
    }
    Put16(h, 0, static_cast<uint16_t>(h.size()));
    std::memcpy(&h[2], e.method, 5);
    Put32(h, 7, largeSizes ? 0xFFFFFFFFu : static_cast<uint32_t>(e.packedSize));
    Put32(h, 11, largeSizes ? 0xFFFFFFFFu : static_cast<uint32_t>(e.origSize));
    Put32(h, 15, static_cast<uint32_t>(e.mtime));
    h[19] = 0x20; // reserved in level 2; other readers insist on this value
    h[20] = 2;
    Put16(h, 21, e.crc);
    h[23] = 'U';
    // The header CRC extension comes first: its data is at offset 27.
    Put16(h, 27, Crc16(0, h.data(), h.size()));
    return h;
}

} // namespace qd::lha
