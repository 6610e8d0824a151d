// Hand-built ARJ archives for the tests: headers with correct CRCs from the fields given,
// so that the checks behind the CRC are reached, and names no archiver would write.
#pragma once

#include "arjformat.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace qd::arjtest {

using arj::FileType;
using arj::kHostUnix;

// The fields of one header; every other field is zero.
struct HeaderFields {
    uint8_t firstHeaderSize = 30;
    uint8_t padTo = 30; // the fixed part is filled with zeros up to here
    uint8_t hostOs = kHostUnix;
    uint8_t flags = 0;
    uint8_t method = 0;
    uint8_t fileType = 0;
    uint32_t packedSize = 0;
    uint32_t originalSize = 0;
    uint32_t crc = 0;
    uint8_t firstChapter = 0;
    uint8_t lastChapter = 0;
    uint32_t dosTime = 0x5A000000;
    uint16_t accessMode = 0644;
    std::string name = "f";
    bool terminateName = true;
    bool terminateComment = true;
    std::string extended; // one extended header with this data, when not empty
    bool extendedCrcRight = true;
};

inline void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
inline uint32_t ZCrc(const std::string& s) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

inline std::string MakeHeader(const HeaderFields& f) {
    std::string b;
    b += static_cast<char>(f.firstHeaderSize);
    b += "\x0b\x01";
    b += static_cast<char>(f.hostOs);
    b += static_cast<char>(f.flags);
    b += static_cast<char>(f.method);
    b += static_cast<char>(f.fileType);
    b += '\0';
    Put32(b, f.dosTime);
    Put32(b, f.packedSize);
    Put32(b, f.originalSize);
    Put32(b, f.crc);
    Put16(b, 0);
    Put16(b, f.accessMode);
    b += static_cast<char>(f.firstChapter);
    b += static_cast<char>(f.lastChapter);
    while (b.size() < f.padTo) {
        b += '\0';
    }
    b += f.name;
    if (f.terminateName) {
        b += '\0';
    }
    if (f.terminateComment) {
        b += '\0';
    }
    std::string h = "\x60\xEA";
    Put16(h, static_cast<uint32_t>(b.size()));
    h += b;
    Put32(h, ZCrc(b));
    if (!f.extended.empty()) {
        Put16(h, static_cast<uint32_t>(f.extended.size()));
        h += f.extended;
        Put32(h, ZCrc(f.extended) ^ (f.extendedCrcRight ? 0 : 1));
    }
    Put16(h, 0);
    return h;
}

// A stored (method 0) entry holding `data` under `name`.
inline HeaderFields StoredEntry(const std::string& name, const std::string& data,
                                uint8_t hostOs = kHostUnix) {
    HeaderFields f;
    f.name = name;
    f.hostOs = hostOs;
    f.packedSize = f.originalSize = static_cast<uint32_t>(data.size());
    f.crc = ZCrc(data);
    return f;
}

// A main header, each entry followed by its data, and the end marker.
inline std::string
MakeArchiveOfAll(const std::vector<std::pair<HeaderFields, std::string>>& entries) {
    HeaderFields main;
    main.fileType = static_cast<uint8_t>(FileType::MainHeader);
    main.name = "x.arj";
    std::string a = MakeHeader(main);
    for (const auto& [fields, data] : entries)
        a += MakeHeader(fields) + data;
    return a + std::string("\x60\xEA\0\0", 4);
}

// A main header, one entry with `data` and the end marker.
inline std::string MakeArchiveOf(const HeaderFields& entry, const std::string& data) {
    return MakeArchiveOfAll({{entry, data}});
}

} // namespace qd::arjtest
