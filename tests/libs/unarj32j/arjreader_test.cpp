// The ARJ reader and decoder on archives that Debian's `arj` makes during the test, with
// every method, on copies behind a program stub, and on damaged and hand-built headers.
#include "arjdecode.h"
#include "arjformat.h"

#include <gtest/gtest.h>

#include "arjbuild.h"
#include "support/files.h"
#include "support/process.h"
#include "support/sampledata.h"
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace qd::arj {
namespace {

using test::Quote;
using test::RandomBytes;
using test::ReadFile;
using test::Shell;
using test::TempDir;
using test::VariedText;
using test::WriteFile;
using namespace arjtest;

// Collects every decoded byte in memory, so a test can compare the whole output of DecodeEntry
// with the packed file as one string.
class StringSink : public ByteSink {
public:
    void Write(const uint8_t* data, size_t size) override {
        bytes.append(reinterpret_cast<const char*>(data), size);
    }
    std::string bytes;
};

struct Buffer {
    explicit Buffer(std::string b) : bytes(std::move(b)) {}
    MemorySource Source() const {
        return MemorySource(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::string bytes;
};

// Decodes one entry from the archive it was read from. The source spans the whole archive because
// the entry carries its own offsets into it. Any ArjError from DecodeEntry reaches the caller, and
// the damage tests depend on that.
std::string Decode(const std::string& archive, const Entry& e) {
    MemorySource src(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
    StringSink sink;
    DecodeEntry(src, e, sink);
    return sink.bytes;
}

// Reads the headers of an archive held in a string. The tests then pass the same string to Decode,
// so reading and decoding use one set of offsets.
Archive Read(const std::string& archive) {
    MemorySource src(reinterpret_cast<const uint8_t*>(archive.data()), archive.size());
    return ReadArchive(src);
}

// The files every archive of the round trip holds, by their path inside the archive.
std::map<std::string, std::string> SampleFiles() {
    // 3000 lines of about 51 bytes each make text.txt roughly 150 KB of near repeats, which
    // methods 1 to 4 compress well.
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += "line " + std::to_string(i) + " of a text that repeats with small changes\n";
    }
    // The sizes cover the edge cases: an empty file, a single byte, random data that the packer
    // may store uncompressed, and files one and three folders below in/sub.
    return {
        {"in/empty", ""},
        {"in/one", "x"},
        {"in/text.txt", text},
        {"in/random.bin", RandomBytes(70000, 7)},
        // Larger than the 26 KiB history, with repeats further back than it reaches.
        {"in/sub/deep/large.txt", VariedText(400000, 3) + text + VariedText(100000, 4) + text},
        {"in/sub/nested.txt", "nested folder\n"},
    };
}

// Writes SampleFiles into `dir` and packs them with `arj a -m<method>`.
std::string MakeArchive(const TempDir& dir, int method) {
    // Each parent folder is created first, because the sample paths reach three levels below dir.
    for (const auto& [name, bytes] : SampleFiles()) {
        std::filesystem::create_directories(std::filesystem::path(dir / name).parent_path());
        WriteFile(dir / name, bytes);
    }
    const std::string archive = dir / ("m" + std::to_string(method) + ".arj");
    std::string output;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void. On failure the packer's output is printed.
    EXPECT_EQ(0, Shell("cd " + Quote(dir.Path()) + " && arj a -y -r -m" + std::to_string(method) +
                           " " + Quote(archive) + " in",
                       output))
        << output;
    return ReadFile(archive);
}

class ArjMethods : public ::testing::TestWithParam<int> {};

// Checks that the archive starts at byte 0 and that its end is its last byte. It also checks that
// every entry passes CanDecode and decodes to its header's original size. The final map comparison
// then fails on a missing, extra or changed file.
TEST_P(ArjMethods, EveryFileDecodesByteIdentical) {
    const int method = GetParam();
    TempDir dir;
    const std::string archive = MakeArchive(dir, method);
    const Archive a = Read(archive);
    EXPECT_EQ(0u, a.start);
    EXPECT_EQ(static_cast<uint8_t>(FileType::MainHeader), a.main.fileType);
    EXPECT_EQ(archive.size(), a.end);

    const auto files = SampleFiles();
    std::map<std::string, std::string> decoded;
    for (const Entry& e : a.entries) {
        SCOPED_TRACE(e.Path());
        EXPECT_TRUE(CanDecode(e));
        decoded[e.Path()] = Decode(archive, e);
        EXPECT_EQ(e.header.originalSize, decoded[e.Path()].size());
        // Compressible data is packed with the method asked for; random data may be stored.
        if (e.Path() == "in/text.txt" || e.Path() == "in/sub/deep/large.txt") {
            EXPECT_EQ(method, e.header.method);
        }
    }
    EXPECT_EQ(files, decoded);
}

// Method 0 stores the data; methods 1 to 4 compress it.
INSTANTIATE_TEST_SUITE_P(Methods, ArjMethods, ::testing::Values(0, 1, 2, 3, 4));

TEST(ArjEntries, TimesModesAndNamesComeFromTheHeader) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in/a/b");
    WriteFile(dir / "in/a/b/f.txt", "content\n");
    // The mode is set before packing, so reading 0640 back shows that it came from the header.
    ASSERT_EQ(0, chmod((dir / "in/a/b/f.txt").c_str(), 0640));
    struct stat st {};
    // The stat is taken before packing, so its mtime is the one the packer stored.
    ASSERT_EQ(0, stat((dir / "in/a/b/f.txt").c_str(), &st));
    ASSERT_EQ(0, Shell("cd " + Quote(dir.Path()) + " && arj a -y -r t.arj in >/dev/null"));

    const std::string archive = ReadFile(dir / "t.arj");
    const Archive a = Read(archive);
    ASSERT_EQ(1u, a.entries.size());
    const Entry& e = a.entries[0];
    EXPECT_EQ("in/a/b/f.txt", e.Path());
    EXPECT_EQ(kHostUnix, e.header.hostOs);
    ASSERT_TRUE(e.UnixPermissions().has_value());
    EXPECT_EQ(0640, *e.UnixPermissions());
    EXPECT_FALSE(e.IsDirectory());

    // A Unix host stores the modification time in seconds since 1970.
    EXPECT_EQ(static_cast<int64_t>(st.st_mtime), e.ModificationTime());
}

TEST(ArjEntries, DosTimeSplitsIntoItsParts) {
    // 2001-02-03 04:05:06
    const uint32_t t = (21u << 25) | (2u << 21) | (3u << 16) | (4u << 11) | (5u << 5) | 3u;
    const DosTime d = SplitDosTime(t);
    EXPECT_EQ(2001, d.year);
    EXPECT_EQ(2, d.month);
    EXPECT_EQ(3, d.day);
    EXPECT_EQ(4, d.hour);
    EXPECT_EQ(5, d.minute);
    EXPECT_EQ(6, d.second);

    // Other hosts than Unix store local time: read in UTC here.
    const char* zone = std::getenv("TZ");
    // TZ is saved here and restored below, so later tests in the process keep their zone. tzset
    // makes the C library reread it. Only EXPECTs come before the restore, so it runs even when a
    // check fails.
    const std::string saved = zone != nullptr ? zone : "";
    setenv("TZ", "UTC0", 1);
    tzset();
    Entry e;
    e.header.hostOs = kHostMsDos;
    e.header.dosTime = t;
    // 981173106 is 2001-02-03 04:05:06 UTC: 11356 days since 1970 times 86400, plus 14706 seconds.
    EXPECT_EQ(981173106, e.ModificationTime());
    if (zone != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(ArjStub, ArchiveBehindAProgramStubIsFound) {
    TempDir dir;
    const std::string archive = MakeArchive(dir, 1);
    // A stub that holds the header id, with sizes that fit and CRCs that do not.
    std::string stub = RandomBytes(5000, 11);
    // Marks go in at 100, 800, 1500 and so on, and each i is a multiple of 50, so every planted
    // size byte is 40. The bound i + 8 < size keeps all four writes inside the stub. The reader
    // has to reject each false candidate by its CRC and keep scanning up to stub.size().
    for (size_t i = 100; i + 8 < stub.size(); i += 700) {
        stub[i] = '\x60';
        stub[i + 1] = '\xEA';
        stub[i + 2] = static_cast<char>(40 + i % 50);
        stub[i + 3] = 0;
    }
    const std::string withStub = stub + archive;
    const Archive a = Read(withStub);
    EXPECT_EQ(stub.size(), a.start);
    const auto files = SampleFiles();
    ASSERT_EQ(files.size(), a.entries.size());
    for (const Entry& e : a.entries) {
        EXPECT_EQ(files.at(e.Path()), Decode(withStub, e)) << e.Path();
    }
}

TEST(ArjStub, FileWithoutArchiveIsNotAnArchive) {
    // Three inputs: nothing at all, only the two-byte header id, and 100000 random bytes. Each
    // must raise NotArchive rather than Truncated or any other kind.
    for (const std::string& bytes :
         {std::string(), std::string("\x60\xEA", 2), RandomBytes(100000, 5)}) {
        try {
            Read(bytes);
            ADD_FAILURE() << "read as an archive";
        } catch (const ArjError& error) {
            EXPECT_EQ(ErrorKind::NotArchive, error.kind());
        }
    }
}

TEST(ArjRefusals, EncryptedEntriesAreListedButNotDecoded) {
    TempDir dir;
    WriteFile(dir / "f.txt", "secret text\n");
    // The entry is listed with IsEncrypted set, but CanDecode refuses it and decoding must fail as
    // Unsupported, not as a CRC error.
    ASSERT_EQ(0, Shell("cd " + Quote(dir.Path()) + " && arj a -y -gpass g.arj f.txt >/dev/null"));
    const std::string archive = ReadFile(dir / "g.arj");
    const Archive a = Read(archive);
    ASSERT_EQ(1u, a.entries.size());
    EXPECT_TRUE(a.entries[0].IsEncrypted());
    EXPECT_FALSE(CanDecode(a.entries[0]));
    try {
        Decode(archive, a.entries[0]);
        ADD_FAILURE() << "decoded an encrypted entry";
    } catch (const ArjError& error) {
        EXPECT_EQ(ErrorKind::Unsupported, error.kind());
    }
}

TEST(ArjEntries, TextEntriesKeepTheirBytes) {
    TempDir dir;
    const std::string text = "one\ntwo\r\nthree\n";
    WriteFile(dir / "t.txt", text);
    // The file mixes LF and CRLF. The entry must be marked as text and still decode to exactly
    // those bytes, with no line endings changed.
    ASSERT_EQ(0, Shell("cd " + Quote(dir.Path()) + " && arj a -y -t1f t.arj t.txt >/dev/null"));
    const std::string archive = ReadFile(dir / "t.arj");
    const Archive a = Read(archive);
    ASSERT_EQ(1u, a.entries.size());
    EXPECT_TRUE(a.entries[0].IsText());
    EXPECT_EQ(text, Decode(archive, a.entries[0]));
}

// Archives of several volumes and archives with chapters, as `arj` makes them.
class ArjRefusedArchives : public ::testing::TestWithParam<const char*> {};

TEST_P(ArjRefusedArchives, AreRefusedWhenRead) {
    TempDir dir;
    // 150000 random bytes do not compress, so the 60k volume limit leaves the data split. Both
    // parameters must be refused as Unsupported rather than reported as damage.
    WriteFile(dir / "big.bin", RandomBytes(150000, 9));
    ASSERT_EQ(0, Shell("cd " + Quote(dir.Path()) + " && arj " + GetParam() + " >/dev/null"));
    try {
        Read(ReadFile(dir / "r.arj"));
        ADD_FAILURE() << "read the archive";
    } catch (const ArjError& error) {
        EXPECT_EQ(ErrorKind::Unsupported, error.kind()) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Archives, ArjRefusedArchives,
                         ::testing::Values("a -y -m0 -v60k r.arj big.bin", "ac -y r.arj big.bin"));

TEST(ArjEntries, DirectoriesAreEntriesWithoutData) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in/sub/deep");
    WriteFile(dir / "in/sub/deep/f", "file\n");
    ASSERT_EQ(0, chmod((dir / "in/sub").c_str(), 0750));
    // As the expected in/sub and in/sub/deep entries show, -a1 makes the packer store folders too.
    // The chmod gives in/sub a mode of its own to find in its header. Folder entries must pass
    // CanDecode and decode to nothing.
    ASSERT_EQ(0, Shell("cd " + Quote(dir.Path()) + " && arj a -y -r -a1 t.arj in >/dev/null"));
    const std::string archive = ReadFile(dir / "t.arj");
    const Archive a = Read(archive);
    std::map<std::string, std::string> files;
    std::map<std::string, uint16_t> folders;
    for (const Entry& e : a.entries) {
        if (e.IsDirectory()) {
            ASSERT_TRUE(e.UnixPermissions().has_value());
            folders[e.Path()] = *e.UnixPermissions();
            EXPECT_TRUE(CanDecode(e));
            EXPECT_EQ("", Decode(archive, e));
        } else {
            files[e.Path()] = Decode(archive, e);
        }
    }
    EXPECT_EQ((std::map<std::string, std::string>{{"in/sub/deep/f", "file\n"}}), files);
    ASSERT_EQ(1u, folders.count("in/sub"));
    EXPECT_EQ(0750, folders["in/sub"]);
    EXPECT_EQ(1u, folders.count("in/sub/deep"));
}

// Every position of small archives flipped in turn: the reader either fails with an
// ArjError or gives back exactly the original files, never anything else.
TEST(ArjDamage, EveryFlippedByteIsCaughtOrHarmless) {
    TempDir dir;
    std::string text;
    // Sixty short rows cycling through seven numbers, so methods 1 and 4 find many matches. The
    // file b holds the single byte 0x01.
    for (int i = 0; i < 60; ++i) {
        text += "row " + std::to_string(i % 7) + " of the table\n";
    }
    WriteFile(dir / "t.txt", text);
    WriteFile(dir / "b", "\x01");
    for (int method : {0, 1, 4}) {
        SCOPED_TRACE(method);
        const std::string name = "d" + std::to_string(method) + ".arj";
        ASSERT_EQ(0, Shell("cd " + Quote(dir.Path()) + " && arj a -y -m" + std::to_string(method) +
                           " " + name + " t.txt b >/dev/null"));
        const std::string archive = ReadFile(dir / name);
        // Each byte of each archive is flipped once at bit 0 and once at bit 7, giving 2 × size
        // damaged copies per method. A read that succeeds must still list both entries and decode
        // each to its original. Any ArjError counts as caught, and any other exception fails the
        // test.
        for (size_t pos = 0; pos < archive.size(); ++pos) {
            for (uint8_t mask : {0x01, 0x80}) {
                std::string damaged = archive;
                damaged[pos] = static_cast<char>(damaged[pos] ^ mask);
                try {
                    const Archive a = Read(damaged);
                    ASSERT_EQ(2u, a.entries.size()) << pos;
                    for (const Entry& e : a.entries) {
                        const std::string bytes = Decode(damaged, e);
                        EXPECT_EQ(e.Path() == "b" ? "\x01" : text, bytes) << pos;
                    }
                } catch (const ArjError&) {
                }
            }
        }
    }
}

// One damage case: name becomes the test name suffix, and method is checked against the intact
// entry before the damage is applied.
struct DamageCase {
    const char* name;
    int method;
    // Changes the archive; `a` is the intact archive as read.
    std::function<void(std::string&, const Archive&)> damage;
    ErrorKind expected;
    bool whenReading; // the error comes from ReadArchive, not from decoding
};

class ArjDamageCases : public ::testing::TestWithParam<DamageCase> {};

// Packs 200000 bytes and reads the intact archive to learn its offsets. It then damages the
// archive and reads and decodes it again. The error from either step must have the expected kind,
// and a case marked whenReading fails if Read succeeds.
TEST_P(ArjDamageCases, GiveTheirError) {
    const DamageCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "t.txt", VariedText(200000, 1));
    ASSERT_EQ(0, Shell("cd " + Quote(dir.Path()) + " && arj a -y -m" + std::to_string(c.method) +
                       " t.arj t.txt >/dev/null"));
    std::string archive = ReadFile(dir / "t.arj");
    const Archive intact = Read(archive);
    ASSERT_EQ(1u, intact.entries.size());
    ASSERT_EQ(c.method, intact.entries[0].header.method);
    c.damage(archive, intact);
    try {
        const Archive a = Read(archive);
        EXPECT_FALSE(c.whenReading) << "the archive was read";
        ASSERT_EQ(1u, a.entries.size());
        Decode(archive, a.entries[0]);
        ADD_FAILURE() << "the damaged entry decoded";
    } catch (const ArjError& error) {
        EXPECT_EQ(c.expected, error.kind()) << error.what();
    }
}

// XOR with 0x20 changes a single bit, which leaves a byte of the name a letter of the other case.
void Flip(std::string& s, uint64_t pos) {
    s[pos] = static_cast<char>(s[pos] ^ 0x20);
}

// Byte 12 lies in the main header's fixed part, so no valid main header is left. Offset + 3 is the
// high byte of the basic header size, and 0x7F makes it at least 32512. dataOffset - 2 is the zero
// size that ends the extended headers, so 0x10 announces one that is not there. The stored-data
// flip at 500 must surface as DataCrc.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArjDamageCases,
    ::testing::Values(
        DamageCase{"MainHeaderByte", 1, [](std::string& s, const Archive&) { Flip(s, 12); },
                   ErrorKind::NotArchive, true},
        DamageCase{"FileHeaderName", 1,
                   [](std::string& s, const Archive& a) {
                       // The id and size take 4 bytes, followed by firstHeaderSize bytes of fixed
                       // part, so this offset is the first byte of the name. The header CRC no
                       // longer matches.
                       Flip(s,
                            a.entries[0].header.offset + 4 + a.entries[0].header.firstHeaderSize);
                   },
                   ErrorKind::BrokenHeader, true},
        DamageCase{
            "FileHeaderSize", 4,
            [](std::string& s, const Archive& a) { s[a.entries[0].header.offset + 3] = '\x7F'; },
            ErrorKind::BrokenHeader, true},
        DamageCase{
            "ExtendedHeaderSize", 1,
            [](std::string& s, const Archive& a) { s[a.entries[0].dataOffset - 2] = '\x10'; },
            ErrorKind::BrokenHeader, true},
        DamageCase{"StoredDataByte", 0,
                   [](std::string& s, const Archive& a) { Flip(s, a.entries[0].dataOffset + 500); },
                   ErrorKind::DataCrc, false},
        DamageCase{"Method1DataByte", 1,
                   [](std::string& s, const Archive& a) {
                       // A bit in the middle of the packed data may still decode without a
                       // structural fault, but the CRC of the output then differs, so DataCrc is
                       // required.
                       Flip(s, a.entries[0].dataOffset + a.entries[0].header.packedSize / 2);
                   },
                   ErrorKind::DataCrc, false},
        DamageCase{"Method1TableByte", 1,
                   [](std::string& s, const Archive& a) {
                       // Overwriting two bytes at the very start of the method-1 stream must be
                       // caught by the decoder as BrokenData, before any CRC comparison.
                       s[a.entries[0].dataOffset + 2] = '\xFF';
                       s[a.entries[0].dataOffset + 3] = '\xFF';
                   },
                   ErrorKind::BrokenData, false},
        DamageCase{"Method4DataByte", 4,
                   [](std::string& s, const Archive& a) {
                       Flip(s, a.entries[0].dataOffset + a.entries[0].header.packedSize / 2);
                   },
                   ErrorKind::DataCrc, false},
        DamageCase{"TruncatedInData", 1,
                   [](std::string& s, const Archive& a) {
                       // The cut falls inside the packed data, so ReadArchive itself must see the
                       // packed size running past the end.
                       s.resize(a.entries[0].dataOffset + a.entries[0].header.packedSize / 2);
                   },
                   ErrorKind::Truncated, true},
        DamageCase{"TruncatedBeforeEndMarker", 4,
                   [](std::string& s, const Archive&) { s.resize(s.size() - 3); },
                   ErrorKind::Truncated, true},
        DamageCase{
            "TruncatedInFileHeader", 0,
            [](std::string& s, const Archive& a) { s.resize(a.entries[0].header.offset + 20); },
            ErrorKind::Truncated, true}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// A DOS host with a backslash in the name must give a path with '/', and no Unix permissions. The
// correct extended header is skipped, and the data still decodes.
TEST(ArjBuilt, WellFormedHandBuiltArchiveDecodes) {
    HeaderFields f;
    f.packedSize = f.originalSize = 3;
    f.crc = ZCrc("abc");
    f.extended = "extended data";
    f.name = "dir\\file";
    f.hostOs = kHostMsDos;
    const std::string archive = MakeArchiveOf(f, "abc");
    const Archive a = Read(archive);
    ASSERT_EQ(1u, a.entries.size());
    EXPECT_EQ("dir/file", a.entries[0].Path());
    EXPECT_FALSE(a.entries[0].UnixPermissions().has_value());
    EXPECT_EQ("abc", Decode(archive, a.entries[0]));
}

struct BuiltCase {
    const char* name;
    std::function<void(HeaderFields&)> change;
    ErrorKind expected;
};

class ArjBuiltCases : public ::testing::TestWithParam<BuiltCase> {};

// Starts from a valid stored entry of 3 bytes and applies one change. MakeHeader recomputes the
// header CRC after the change, so the checks behind the CRC are the ones reached.
TEST_P(ArjBuiltCases, AreRefused) {
    HeaderFields f;
    f.packedSize = f.originalSize = 3;
    f.crc = ZCrc("abc");
    GetParam().change(f);
    const std::string archive = MakeArchiveOf(f, "abc");
    try {
        const Archive a = Read(archive);
        ASSERT_EQ(1u, a.entries.size());
        Decode(archive, a.entries[0]);
        ADD_FAILURE() << "accepted";
    } catch (const ArjError& error) {
        EXPECT_EQ(GetParam().expected, error.kind()) << error.what();
    }
}

// Also covered: 20 is below the 30 bytes of fixed fields that are written, a 2600-byte name is
// over the size limit, and 0xFFFFFFF0 runs past the file. For a stored entry, sizes of 3 and 4
// disagree. Garbling, volumes, chapters, a chapter label and method 7 are refused as Unsupported,
// and a changed file CRC gives DataCrc.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArjBuiltCases,
    ::testing::Values(
        BuiltCase{"FixedPartTooShort", [](HeaderFields& f) { f.firstHeaderSize = 20; },
                  ErrorKind::BrokenHeader},
        BuiltCase{"FixedPartBeyondHeader",
                  [](HeaderFields& f) {
                      // A fixed part of 250 bytes claims more than the whole basic header holds,
                      // since the header is only the 30 padded bytes plus the name.
                      f.firstHeaderSize = 250;
                      f.padTo = 30;
                  },
                  ErrorKind::BrokenHeader},
        BuiltCase{"NameNotTerminated",
                  [](HeaderFields& f) {
                      // With both terminators dropped, the name runs to the end of the header.
                      f.terminateName = false;
                      f.terminateComment = false;
                  },
                  ErrorKind::BrokenHeader},
        BuiltCase{"HeaderTooLarge", [](HeaderFields& f) { f.name = std::string(2600, 'n'); },
                  ErrorKind::BrokenHeader},
        BuiltCase{"ExtendedHeaderCrc",
                  [](HeaderFields& f) {
                      // XOR with 1 leaves the extended header's CRC off by one bit.
                      f.extended = "data";
                      f.extendedCrcRight = false;
                  },
                  ErrorKind::BrokenHeader},
        BuiltCase{"PackedSizeBeyondFile", [](HeaderFields& f) { f.packedSize = 0xFFFFFFF0; },
                  ErrorKind::Truncated},
        BuiltCase{"StoredSizesDiffer", [](HeaderFields& f) { f.originalSize = 4; },
                  ErrorKind::BrokenData},
        BuiltCase{"Garbled", [](HeaderFields& f) { f.flags = kFlagGarbled; },
                  ErrorKind::Unsupported},
        BuiltCase{"VolumeEntry", [](HeaderFields& f) { f.flags = kFlagVolume; },
                  ErrorKind::Unsupported},
        BuiltCase{"Chapters", [](HeaderFields& f) { f.lastChapter = 1; }, ErrorKind::Unsupported},
        BuiltCase{
            "ChapterLabel",
            [](HeaderFields& f) { f.fileType = static_cast<uint8_t>(FileType::ChapterLabel); },
            ErrorKind::Unsupported},
        BuiltCase{"UnknownMethod", [](HeaderFields& f) { f.method = 7; }, ErrorKind::Unsupported},
        BuiltCase{"WrongCrc", [](HeaderFields& f) { f.crc ^= 1; }, ErrorKind::DataCrc}),
    [](const ::testing::TestParamInfo<BuiltCase>& info) { return info.param.name; });

} // namespace
} // namespace qd::arj
