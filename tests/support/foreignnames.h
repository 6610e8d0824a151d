// Archives whose names were stored the way other systems store them, made during a test:
// CP932 bytes without a UTF-8 mark (ZIP through Python's zipfile, CAB through gcab), UTF-8
// with the mark, ZIP's Info-ZIP Unicode path field, LHA level-2 headers with the UTF-16
// name extensions as Windows archivers write them, and stored RAR5 archives. The name
// bytes are given exactly; the encodings are made here with iconv, not with the code
// under test.
#pragma once
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "files.h"
#include "process.h"

namespace qd::test {

// A character, in UTF-8 and in CP932.
struct Cp932Char {
    const char* utf8;
    const char* cp932;
};

// Every character of CP932's common set (JIS X 0208) whose second byte is 0x5C, the byte
// of '\', then those of the NEC and IBM extensions of CP932.
inline const std::vector<Cp932Char>& Cp932With5C() {
    static const std::vector<Cp932Char> chars = {
        {"―", "\x81\x5C"},
        {"ソ", "\x83\x5C"},
        {"Ы", "\x84\x5C"},
        {"噂", "\x89\x5C"},
        {"浬", "\x8A\x5C"},
        {"欺", "\x8B\x5C"},
        {"圭", "\x8C\x5C"},
        {"構", "\x8D\x5C"},
        {"蚕", "\x8E\x5C"},
        {"十", "\x8F\x5C"},
        {"申", "\x90\x5C"},
        {"曾", "\x91\x5C"},
        {"箪", "\x92\x5C"},
        {"貼", "\x93\x5C"},
        {"能", "\x94\x5C"},
        {"表", "\x95\x5C"},
        {"暴", "\x96\x5C"},
        {"予", "\x97\x5C"},
        {"禄", "\x98\x5C"},
        {"兔", "\x99\x5C"},
        {"喀", "\x9A\x5C"},
        {"媾", "\x9B\x5C"},
        {"彌", "\x9C\x5C"},
        {"拿", "\x9D\x5C"},
        {"杤", "\x9E\x5C"},
        {"歃", "\x9F\x5C"},
        {"濬", "\xE0\x5C"},
        {"畚", "\xE1\x5C"},
        {"秉", "\xE2\x5C"},
        {"綵", "\xE3\x5C"},
        {"臀", "\xE4\x5C"},
        {"藹", "\xE5\x5C"},
        {"觸", "\xE6\x5C"},
        {"軆", "\xE7\x5C"},
        {"鐔", "\xE8\x5C"},
        {"饅", "\xE9\x5C"},
        {"鷭", "\xEA\x5C"},
        // NEC special characters, NEC-selected IBM extensions, IBM extensions.
        {"Ⅸ", "\x87\x5C"},
        {"偆", "\xED\x5C"},
        {"砡", "\xEE\x5C"},
        {"纊", "\xFA\x5C"},
        {"犾", "\xFB\x5C"},
    };
    return chars;
}

// `utf8` in `charset` through iconv; a character the set lacks becomes `missing`, or
// throws when `missing` is 0.
inline std::string Encode(const std::string& utf8, const char* charset, char missing = 0) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("no conversion to ") + charset);
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        // One character at a time, so that a missing one is replaced alone.
        const auto lead = static_cast<uint8_t>(utf8[i]);
        const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::string ch = utf8.substr(i, len);
        char buf[16];
        char* src = ch.data();
        size_t srcLeft = ch.size();
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) {
            if (missing == 0) {
                iconv_close(cd);
                throw std::runtime_error("\"" + ch + "\" is not in " + charset);
            }
            out.push_back(missing);
        } else {
            out.append(buf, sizeof buf - dstLeft);
        }
        i += len;
    }
    iconv_close(cd);
    return out;
}

// CRC-16 of LHA (polynomial 0xA001, reflected) and CRC-32 of zlib and RAR.
inline uint16_t LhaCrc16(const std::string& data) {
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

inline uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

inline void PutLe(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// A stored (-lh0-) entry under a level-2 LHA header of OS 'M' as Windows archivers write
// it: the file name and the folder in CP932 in the 0x01 and 0x02 extensions ('_' for a
// character CP932 lacks, 0xFF between folders) and in UTF-16LE in the 0x44 and 0x45
// extensions (the unit 0xFFFF between folders). `folder` uses '/'; it may be empty. With
// `utf16` false the UTF-16 extensions are left out.
inline std::string LhaEntry(const std::string& folder, const std::string& file,
                            const std::string& data, bool utf16 = true) {
    std::string dir932, dir16;
    size_t from = 0;
    while (from < folder.size()) {
        size_t slash = folder.find('/', from);
        if (slash == std::string::npos)
            slash = folder.size();
        const std::string part = folder.substr(from, slash - from);
        dir932 += Encode(part, "CP932", '_') + "\xFF";
        dir16 += Encode(part, "UTF-16LE") + std::string("\xFF\xFF", 2);
        from = slash + 1;
    }
    // The base header (its last two bytes: the size of the first extension), then each
    // extension: its type, its body and the size of the next one (0 after the last).
    std::string h(26, '\0');
    auto add = [&h](uint8_t type, const std::string& body) {
        const size_t size = 1 + body.size() + 2;
        h[h.size() - 2] = static_cast<char>(size & 0xFF);
        h[h.size() - 1] = static_cast<char>(size >> 8);
        h.push_back(static_cast<char>(type));
        h += body;
        h += std::string(2, '\0');
    };
    add(0x01, Encode(file, "CP932", '_'));
    if (!folder.empty())
        add(0x02, dir932);
    if (utf16) {
        add(0x44, Encode(file, "UTF-16LE"));
        if (!folder.empty())
            add(0x45, dir16);
    }
    if ((h.size() & 0xFF) == 0)
        h.push_back('\0'); // a size with a low byte of 0 would read as the end mark
    std::string base;
    PutLe(base, h.size(), 2);
    base += "-lh0-";
    PutLe(base, data.size(), 4);
    PutLe(base, data.size(), 4);
    PutLe(base, 1600000000, 4); // Unix time
    base.push_back('\x20');
    base.push_back('\x02'); // level
    PutLe(base, LhaCrc16(data), 2);
    base.push_back('M');
    h.replace(0, base.size(), base);
    return h + data;
}

// One entry of an archive made for a test: the name's bytes exactly as stored, and whether
// the entry marks them as UTF-8.
struct RawEntry {
    std::string name;
    std::string data;
    bool utf8 = false;
    std::string unicodePath; // ZIP: an Info-ZIP Unicode path field with this UTF-8 name
};

// Two hex digits a byte; "-" for no bytes.
inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out.empty() ? "-" : out;
}

// A ZIP written by Python's zipfile as Windows archivers write one (made on MS-DOS, no
// UTF-8 flag): each name is written under a stand-in of its length, whose bytes are then
// replaced by the name's in the local and the central header. An entry marked UTF-8 is
// written under its name, for which zipfile sets the UTF-8 flag itself. Throws with
// Python's output when it fails.
inline void WriteZip(const std::string& path, const std::vector<RawEntry>& entries) {
    std::string list = path + "\n";
    for (const RawEntry& e : entries)
        list += std::string(e.utf8 ? "utf8 " : "raw ") + Hex(e.name) + " " + Hex(e.data) + " " +
                Hex(e.unicodePath) + "\n";
    WriteFile(path + ".list", list);
    const std::string script = R"(import struct, sys, zipfile, zlib
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
out = lines[0]
unhex = lambda h: b'' if h == '-' else bytes.fromhex(h)
stand_ins = []
with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:
    for i, line in enumerate(l for l in lines[1:] if l):
        mode, name, data, upath = line.split(' ')
        name, data, upath = unhex(name), unhex(data), unhex(upath)
        if mode == 'utf8':
            info = zipfile.ZipInfo(name.decode('utf-8'))
        else:
            stand_in = ('n%d_' % i).ljust(len(name), 'x').encode()
            stand_ins.append((stand_in, name))
            info = zipfile.ZipInfo(stand_in.decode())
            info.create_system = 0
        if upath:
            info.extra = struct.pack('<HHBI', 0x7075, 5 + len(upath), 1, zlib.crc32(name)) + upath
        z.writestr(info, data)
blob = open(out, 'rb').read()
for stand_in, name in stand_ins:
    assert blob.count(stand_in) == 2, stand_in
    blob = blob.replace(stand_in, name)
open(out, 'wb').write(blob)
)";
    std::string output;
    if (RunPython(script, path + ".py", path + ".list", output) != 0)
        throw std::runtime_error("python: " + output);
}

// A cabinet written by gcab (libgcab's tool) as Windows cabinet makers write one: each
// entry's file is packed under a stand-in name of the name's length, whose bytes are then
// replaced by the name's ('\' between folders); the entry's UTF attribute (0x80) is set
// only when it is marked UTF-8. No checksum of a cabinet covers the names. Throws when
// gcab fails.
inline void WriteCab(const std::string& path, const std::vector<RawEntry>& entries) {
    const std::string work = path + ".files";
    std::vector<std::pair<std::string, std::string>> stand_ins;
    std::string files;
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string stand_in = "n" + std::to_string(i) + "_";
        stand_in.resize(std::max(entries[i].name.size(), stand_in.size()), 'x');
        if (stand_in.size() != entries[i].name.size())
            throw std::logic_error("a name shorter than its stand-in");
        WriteFile(work + "/" + stand_in, entries[i].data);
        files += " " + Quote(stand_in);
        stand_ins.emplace_back(stand_in, entries[i].name);
    }
    std::string output;
    if (Shell("cd " + Quote(work) + " && gcab -c " + Quote(path) + files, output) != 0)
        throw std::runtime_error("gcab: " + output);
    std::string cab = ReadFile(path);
    for (size_t i = 0; i < stand_ins.size(); ++i) {
        const auto& [stand_in, name] = stand_ins[i];
        // The name ends with a NUL and follows the entry's two attribute bytes.
        const size_t at = cab.find(stand_in + std::string(1, '\0'));
        if (at == std::string::npos || at < 2 || cab.find(stand_in, at + 1) != std::string::npos)
            throw std::runtime_error("the stand-in " + stand_in + " is not in the cabinet once");
        cab.replace(at, name.size(), name);
        if (entries[i].utf8)
            cab[at - 2] = static_cast<char>(cab[at - 2] | 0x80);
        else
            cab[at - 2] = static_cast<char>(cab[at - 2] & 0x7F);
    }
    WriteFile(path, cab);
}

// A RAR5 archive of stored entries made on Unix; names are UTF-8 with '/', as the
// format keeps them.
inline std::string Rar5Archive(const std::vector<RawEntry>& entries) {
    auto vint = [](std::string& out, uint64_t v) {
        do {
            out.push_back(static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
            v >>= 7;
        } while (v != 0);
    };
    // CRC-32 of the header, the header's size, then the header from its type on.
    auto block = [&vint](const std::string& header) {
        std::string sized;
        vint(sized, header.size());
        sized += header;
        std::string out;
        PutLe(out, Crc32(sized), 4);
        return out + sized;
    };
    std::string rar = "Rar!\x1A\x07\x01";
    rar.push_back('\0');
    std::string main;
    vint(main, 1); // main archive header
    vint(main, 0); // no extra area, no data
    vint(main, 0); // archive flags
    rar += block(main);
    for (const RawEntry& e : entries) {
        std::string file;
        vint(file, 2);    // file header
        vint(file, 0x02); // a data area follows
        vint(file, e.data.size());
        vint(file, 0x04); // the data's CRC-32 is given
        vint(file, e.data.size());
        vint(file, 0100644); // attributes: the Unix mode
        PutLe(file, Crc32(e.data), 4);
        vint(file, 0); // stored
        vint(file, 1); // made on Unix
        vint(file, e.name.size());
        file += e.name;
        rar += block(file) + e.data;
    }
    std::string end;
    vint(end, 5); // end of archive
    vint(end, 0);
    vint(end, 0);
    return rar + block(end);
}

} // namespace qd::test
