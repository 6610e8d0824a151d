// ARJ archive structure: the main header, the local file headers and the entry list,
// read from a random-access source with every size and offset checked against the
// bytes that are really there. Qt-free; the decoder lives in arjdecode.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qd::arj {

// What went wrong, so that the library can map it to its own error codes.
enum class ErrorKind {
    NotArchive,   // no ARJ main header anywhere in the file
    BrokenHeader, // a header's size, CRC-32 or layout is wrong
    Truncated,    // a header or an entry's data runs past the end of the file
    Unsupported,  // encrypted entries, volumes, chapters, unknown methods
    BrokenData,   // the compressed data cannot be decoded
    DataCrc,      // the decoded data does not match its CRC-32
};

class ArjError : public std::runtime_error {
public:
    ArjError(ErrorKind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    ErrorKind kind() const { return kind_; }

private:
    ErrorKind kind_;
};

// Random-access bytes (an archive file or a buffer). ReadAt returns how many bytes it
// read, fewer only at the end. May throw to stop.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual uint64_t Size() const = 0;
    virtual size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) = 0;
};

// A RandomSource over bytes held by the caller.
class MemorySource : public RandomSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) override;

private:
    const uint8_t* data_;
    size_t size_;
};

constexpr uint8_t kHeaderId0 = 0x60;
constexpr uint8_t kHeaderId1 = 0xEA;
constexpr uint16_t kMaxBasicHeaderSize = 2600;
// A program stub in front of an archive (a self-extractor's) is at most this long: the
// main header is looked for in the file's first bytes only, so that asking whether a
// large file of another kind is an ARJ archive does not read all of it.
constexpr uint64_t kMaxStubSize = 1u << 20;
// The fixed fields every basic header has before its extra data.
constexpr uint8_t kMinFirstHeaderSize = 30;

// Header flags.
enum : uint8_t {
    kFlagGarbled = 0x01,
    kFlagVolume = 0x04,
    kFlagExtFile = 0x08,
    kFlagPathSym = 0x10,
    kFlagBackup = 0x20,
    kFlagSecured = 0x40, // main header only
    kFlagAltName = 0x80, // main header only
};

enum class FileType : uint8_t {
    Binary = 0,
    Text = 1,
    MainHeader = 2,
    Directory = 3,
    VolumeLabel = 4,
    ChapterLabel = 5,
};

// Host systems that matter for the stored attributes.
enum : uint8_t {
    kHostMsDos = 0,
    kHostUnix = 2,
    kHostNext = 8,
};

// The fields every header shares, as stored.
struct Header {
    uint64_t offset = 0; // of the 0x60 0xEA id
    uint8_t firstHeaderSize = 0;
    uint8_t version = 0;
    uint8_t minVersion = 0;
    uint8_t hostOs = 0;
    uint8_t flags = 0;
    uint8_t method = 0;
    uint8_t fileType = 0;
    uint32_t dosTime = 0;    // DOS local time; from Unix hosts seconds since 1970 (UTC)
    uint32_t packedSize = 0; // main header: modification time
    uint32_t originalSize = 0;
    uint32_t crc32 = 0;
    uint16_t filespecPosition = 0;
    uint16_t accessMode = 0;
    uint8_t firstChapter = 0;
    uint8_t lastChapter = 0;
    uint32_t extFilePosition = 0; // with kFlagExtFile: where this part starts in the file
    std::string name;             // raw bytes as stored
    std::string comment;
    uint64_t end = 0; // first byte after the header and its extended headers
};

// One file, folder or label of the archive.
struct Entry {
    Header header;
    uint64_t dataOffset = 0; // == header.end

    // The name as UTF-8 with '/' between its parts: a name that is not UTF-8 is read as
    // the Japanese code page (CP932); DOS archivers store '\', and the PATHSYM flag says
    // the separators were already translated.
    std::string Path() const;
    bool IsDirectory() const {
        return header.fileType == static_cast<uint8_t>(FileType::Directory);
    }
    bool IsText() const { return header.fileType == static_cast<uint8_t>(FileType::Text); }
    bool IsEncrypted() const { return (header.flags & kFlagGarbled) != 0; }
    // The Unix permission bits (07777 of the access mode) when a Unix host wrote the
    // entry. The bits above them are not the Unix file type: `arj` 3.10 stores 010000
    // for a file and 020000 for a folder there; the file type field says which it is.
    std::optional<uint16_t> UnixPermissions() const;
    // Modification time in seconds since 1970 (UTC). A Unix host stores it that way (the
    // `arj` of Debian does); the others store a DOS date-time in local time, converted
    // here with the process's time zone.
    int64_t ModificationTime() const;
};

struct Archive {
    uint64_t start = 0; // offset of the main header (after a program stub, if any)
    Header main;
    std::vector<Entry> entries;
    uint64_t end = 0; // first byte after the end marker
};

// Parses one header at `offset`. Returns nullopt for the end marker (basic header size
// 0). Throws ArjError (BrokenHeader or Truncated) when anything does not fit.
std::optional<Header> ReadHeader(RandomSource& src, uint64_t offset);

// Where the main header begins: the first 0x60 0xEA followed by a basic header size of
// 1 to 2600 whose basic header is wholly inside the file and matches its CRC-32, and
// whose file type is that of a main header, within the first kMaxStubSize bytes. This
// finds archives behind a program stub.
// Throws ArjError(NotArchive) when there is none.
uint64_t FindArchiveStart(RandomSource& src);

// Reads the main header and every entry up to the end marker. Refuses (Unsupported)
// multi-volume archives, entries continued from or into another volume, and chapter
// archives.
Archive ReadArchive(RandomSource& src);

// DOS date-time (date in the high 16 bits) as its parts; month and day are 1-based.
struct DosTime {
    int year, month, day, hour, minute, second;
};
DosTime SplitDosTime(uint32_t dosTime);

// The ordinary (zlib) CRC-32.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

} // namespace qd::arj
