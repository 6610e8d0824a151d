// Damaged and hostile archives: failure codes, never a crash, never a write outside the
// target folder. Also names in the Japanese code page and the codec's table checks.
#include "support.h"

#include "codec.h"
#include "header.h"

#include <cstring>
#include <set>

namespace qd::lhatest {
namespace {

using qd::lha::BuildLevel2Header;
using qd::lha::Crc16;
using qd::lha::NewEntry;

// A stored (-lh0-) entry with a level-2 header.
std::string StoredEntry(const std::string& name, const std::string& data, bool isDir = false,
                        const std::string& link = "") {
    NewEntry e;
    e.name = name;
    e.isDir = isDir;
    e.isSymlink = !link.empty();
    e.linkTarget = link;
    std::memcpy(e.method, isDir || !link.empty() ? "-lhd-" : "-lh0-", 6);
    e.packedSize = e.origSize = data.size();
    e.crc = Crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    e.mtime = 1600000000;
    e.mode = !link.empty() ? 0120777 : isDir ? 040755 : 0100644;
    std::vector<uint8_t> h = BuildLevel2Header(e, false);
    return std::string(h.begin(), h.end()) + data;
}

// A level-0 or level-1 stored entry with a raw name (any bytes, '\' separators).
std::string OldEntry(int level, const std::string& rawName, const std::string& data) {
    std::string h;
    h += '\0'; // size
    h += '\0'; // checksum
    h += "-lh0-";
    auto put32 = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h += static_cast<char>(v >> (8 * i));
        }
    };
    uint32_t extra = level == 1 ? 3 : 0; // level 1: one empty extension chain
    put32(static_cast<uint32_t>(data.size()) + (level == 1 ? 0 : 0));
    put32(static_cast<uint32_t>(data.size()));
    put32((((2020 - 1980) << 9 | 1 << 5 | 1) << 16) | (12 << 11));
    h += level == 1 ? '\x20' : '\x20';
    h += static_cast<char>(level);
    h += static_cast<char>(rawName.size());
    h += rawName;
    uint16_t crc = Crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    h += static_cast<char>(crc & 0xFF);
    h += static_cast<char>(crc >> 8);
    if (level == 1) {
        h += 'M';  // OS id
        h += '\0'; // next extension size: none
        h += '\0';
    }
    (void)extra;
    h[0] = static_cast<char>(h.size() - 2);
    uint8_t sum = 0;
    for (size_t i = 2; i < h.size(); ++i) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(h[i]));
    }
    h[1] = static_cast<char>(sum);
    return h + data;
}

// A stored entry with a level-3 header (4-byte extension sizes), name in 0x01/0x02.
std::string Level3Entry(const std::string& dirPart, const std::string& name,
                        const std::string& data) {
    std::string h;
    auto put16 = [&h](uint32_t v) {
        h += static_cast<char>(v & 0xFF);
        h += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&put16](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(4);
    h += "-lh0-";
    put32(static_cast<uint32_t>(data.size()));
    put32(static_cast<uint32_t>(data.size()));
    put32(1600000000);
    h += '\x20';
    h += '\x03';
    put16(Crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    h += 'U';
    size_t totalAt = h.size();
    put32(0); // total header size, set below
    put32(static_cast<uint32_t>(1 + name.size() + 4));
    h += '\x01';
    h += name;
    put32(static_cast<uint32_t>(1 + dirPart.size() + 4));
    h += '\x02';
    h += dirPart;
    put32(0);
    uint32_t total = static_cast<uint32_t>(h.size());
    for (int i = 0; i < 4; ++i) {
        h[totalAt + i] = static_cast<char>(total >> (8 * i));
    }
    return h + data;
}

TEST(UnlhaLevel3, HeadersOfLevelThreeAreRead) {
    TempDir dir;
    WriteFile(dir / "l3.lzh", Level3Entry("sub\xFF", "three.txt", "level three") +
                                  Level3Entry("", "top", "") + std::string(1, '\0'));
    std::vector<Listed> e = ListEntries(dir / "l3.lzh");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "sub/three.txt");
    EXPECT_EQ(e[0].info.dwOriginalSize, 11u);
    Result r = RunLine("x \"" + (dir / "l3.lzh") + "\" \"" + (dir / "out/") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "out/sub/three.txt"), "level three");
    EXPECT_EQ(ReadFile(dir / "out/top"), "");
}

class UnlhaHostileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Api::Get().handle, nullptr) << dlerror(); }
    // Everything below dir except the archive and the output folder.
    std::string Outside() {
        return Capture("cd " + Quote(dir.path()) +
                       " && find . -path ./out -prune -o -print | sort");
    }
    TempDir dir;
};

TEST_F(UnlhaHostileTest, NamesThatLeaveTheFolderAreRefused) {
    std::string arc = StoredEntry("../x", "escape 1") + StoredEntry("/abs/y", "escape 2") +
                      StoredEntry("ok/fine.txt", "fine") + StoredEntry("a/../../z", "escape 3") +
                      OldEntry(0, "..\\w", "escape 4") + std::string(1, '\0');
    WriteFile(dir / "evil.lzh", arc);
    std::string before = Outside();
    Result r = RunLine("x \"" + (dir / "evil.lzh") + "\" \"" + (dir / "out/sub/") + "\"");
    EXPECT_EQ(r.rc, UNLHA_ERROR_UNSAFE_NAME) << r.output;
    EXPECT_EQ(ReadFile(dir / "out/sub/ok/fine.txt"), "fine");
    EXPECT_EQ(Outside(), before);
    EXPECT_FALSE(Exists("/abs/y"));
    EXPECT_EQ(Capture("cd " + Quote(dir / "out") + " && find . | sort"),
              ".\n./sub\n./sub/ok\n./sub/ok/fine.txt\n");
}

TEST_F(UnlhaHostileTest, LinksThatLeadOutsideAreRefused) {
    std::string arc = StoredEntry("up", "", false, "../..") +
                      StoredEntry("abs", "", false, "/etc") +
                      StoredEntry("inside", "", false, "ok/fine.txt") +
                      StoredEntry("ok/fine.txt", "fine") + std::string(1, '\0');
    WriteFile(dir / "links.lzh", arc);
    // A link that already sits in the output folder is never followed either.
    Shell("mkdir -p " + Quote(dir / "out") + " && ln -s .. " + Quote(dir / "out/trap"));
    std::string arc2 = StoredEntry("trap/planted", "escape") + std::string(1, '\0');
    WriteFile(dir / "trap.lzh", arc2);
    std::string before = Outside();
    Result r = RunLine("x \"" + (dir / "links.lzh") + "\" \"" + (dir / "out/") + "\"");
    EXPECT_EQ(r.rc, UNLHA_ERROR_UNSAFE_NAME) << r.output;
    EXPECT_FALSE(Exists(dir / "out/up"));
    EXPECT_FALSE(Exists(dir / "out/abs"));
    EXPECT_EQ(Capture("readlink " + Quote(dir / "out/inside")), "ok/fine.txt\n");
    r = RunLine("x \"" + (dir / "trap.lzh") + "\" \"" + (dir / "out/") + "\"");
    EXPECT_EQ(r.rc, UNLHA_ERROR_UNSAFE_NAME) << r.output;
    EXPECT_EQ(Outside(), before);
    EXPECT_FALSE(Exists(dir / "planted"));
}

TEST_F(UnlhaHostileTest, JapaneseCodePageNamesBecomeUtf8) {
    // 日本語.txt and 表.txt in CP932; the second byte of 表 is 0x5C, the code of '\'.
    const std::string nihongo = "\x93\xfa\x96\x7b\x8c\xea.txt";
    const std::string hyou = "dir\\\x95\x5c.txt";
    std::string arc = OldEntry(1, nihongo, "one") + OldEntry(0, hyou, "two") + std::string(1, '\0');
    WriteFile(dir / "sjis.lzh", arc);
    std::vector<Listed> e = ListEntries(dir / "sjis.lzh");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "日本語.txt");
    EXPECT_EQ(e[1].name, "dir/表.txt");
    EXPECT_EQ(e[0].info.uOSType, static_cast<UINT>(UNLHA_OSTYPE_MSDOS));
    Result r = RunLine("x \"" + (dir / "sjis.lzh") + "\" \"" + (dir / "out/") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "out/日本語.txt"), "one");
    EXPECT_EQ(ReadFile(dir / "out/dir/表.txt"), "two");
    // Our own UTF-8 names stay as they are, also for lhasa.
    WriteFile(dir / "ü日本.txt", "three");
    ASSERT_EQ(RunLine("u -x0 \"" + (dir / "u.lzh") + "\" \"" + (dir / "ü日本.txt") + "\"").rc, 0);
    EXPECT_EQ(ListEntries(dir / "u.lzh")[0].name, "ü日本.txt");
    ASSERT_EQ(Shell("mkdir " + Quote(dir / "lh") + " && cd " + Quote(dir / "lh") + " && lhasa xq " +
                    Quote(dir / "u.lzh")),
              0);
    EXPECT_EQ(ReadFile(dir / "lh/ü日本.txt"), "three");
}

// An entry with a Unix header as other archivers write it: level 0 holds the path with
// '\' separators and the Unix extension (OS id, version, time, mode, ids); levels 1 and 2
// hold the folder (0xFF separators), the mode and the name in extension headers. A link
// is a "-lhd-" entry of mode 0120777 named "name|target".
std::string UnixEntry(int level, const std::string& folder, const std::string& name, uint16_t mode,
                      const std::string& data) {
    std::string h;
    auto put16 = [&h](uint32_t v) {
        h += static_cast<char>(v & 0xFF);
        h += static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&put16](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const bool link = (mode & 0170000) == 0120000;
    const uint16_t crc = Crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    std::string ext; // the extension headers of levels 1 and 2, each with the next's size
    size_t firstExt = 0;
    if (level != 0) {
        std::vector<std::string> parts;
        if (!folder.empty()) {
            parts.push_back('\x02' + folder + '\xFF');
        }
        parts.push_back(std::string("\x50", 1) + static_cast<char>(mode & 0xFF) +
                        static_cast<char>(mode >> 8));
        parts.push_back('\x01' + name);
        for (size_t i = 0; i < parts.size(); ++i) {
            const size_t next = i + 1 < parts.size() ? parts[i + 1].size() + 2 : 0;
            ext += parts[i] + static_cast<char>(next & 0xFF) + static_cast<char>(next >> 8);
        }
        firstExt = parts[0].size() + 2;
    }
    if (level == 2) {
        put16(static_cast<uint32_t>(26 + ext.size()));
    } else {
        h += ".."; // size and checksum, set below
    }
    h += link ? "-lhd-" : "-lh0-";
    put32(static_cast<uint32_t>(data.size() + (level == 1 ? ext.size() : 0)));
    put32(static_cast<uint32_t>(data.size()));
    if (level == 2) {
        put32(1600000000);
    } else {
        put32((((2020 - 1980) << 9 | 9 << 5 | 13) << 16) | (12 << 11));
    }
    h += '\x20';
    h += static_cast<char>(level);
    if (level == 0) {
        const std::string path = folder.empty() ? name : folder + "\\" + name;
        h += static_cast<char>(path.size());
        h += path;
        put16(crc);
        h += 'U';
        h += '\0';
        put32(1600000000);
        put16(mode);
        put16(1000);
        put16(1000);
    } else if (level == 1) {
        h += '\0'; // the name is in an extension header
        put16(crc);
        h += 'U';
        put16(static_cast<uint32_t>(firstExt));
    } else {
        put16(crc);
        h += 'U';
        put16(static_cast<uint32_t>(firstExt));
        h += ext;
    }
    if (level != 2) {
        h[0] = static_cast<char>(h.size() - 2);
        uint8_t sum = 0;
        for (size_t i = 2; i < h.size(); ++i) {
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(h[i]));
        }
        h[1] = static_cast<char>(sum);
        if (level == 1) {
            h += ext;
        }
    }
    return h + data;
}

// Link targets as LHA writes them, with '\' or 0xFF between the parts, at every header
// level: read with those separators, then held to the same rule as any link (it must
// stay inside the output folder). `made` is the link expected, empty when refused.
struct LinkCase {
    int level;
    const char* target;
    const char* made;
};

class UnlhaLinkTargetTest : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override { ASSERT_NE(Api::Get().handle, nullptr) << dlerror(); }
    TempDir dir;
};

TEST_P(UnlhaLinkTargetTest, SeparatorsOfTheFormatAreReadAndEscapesRefused) {
    const LinkCase& c = GetParam();
    const std::string arc =
        UnixEntry(c.level, "", "file1", 0100644, "file one\n") +
        UnixEntry(c.level, "dir2", std::string("symlink1|") + c.target, 0120777, "") +
        std::string(1, '\0');
    WriteFile(dir / "a.lzh", arc);
    const std::string before =
        Capture("cd " + Quote(dir.path()) + " && find . -path ./out -prune -o -print | sort");
    Result r = RunLine("x \"" + (dir / "a.lzh") + "\" \"" + (dir / "out/") + "\"");
    EXPECT_EQ(ReadFile(dir / "out/file1"), "file one\n");
    const std::string made = Capture("readlink " + Quote(dir / "out/dir2/symlink1"));
    if (*c.made != '\0') {
        EXPECT_EQ(r.rc, 0) << r.output;
        EXPECT_EQ(made, std::string(c.made) + "\n");
    } else {
        EXPECT_EQ(r.rc, UNLHA_ERROR_UNSAFE_NAME) << r.output;
        EXPECT_EQ(made, "");
    }
    EXPECT_EQ(Capture("cd " + Quote(dir.path()) + " && find . -path ./out -prune -o -print | sort"),
              before);
    // lhasa reads level 0 the same way (it keeps '\' and 0xFF as they are in the other
    // levels' names); only links that stay inside are worth asking it about.
    if (c.level == 0 && *c.made != '\0' &&
        std::string(c.target).find('\xFF') == std::string::npos) {
        ASSERT_EQ(Shell("mkdir " + Quote(dir / "lh") + " && cd " + Quote(dir / "lh") +
                        " && lhasa xq " + Quote(dir / "a.lzh")),
                  0);
        EXPECT_EQ(Capture("readlink " + Quote(dir / "lh/dir2/symlink1")), made);
    }
}

// Each target at every header level; an empty `made` means refused.
std::vector<LinkCase> LinkCases() {
    const struct {
        const char* target;
        const char* made;
    } targets[] = {
        {"..\\file1", "../file1"},
        {"sub\\x", "sub/x"},
        {"..\\..\\escape", ""},
        {"\\abs\\x", ""},
        {"..\xFF"
         "file1",
         "../file1"},
        {"..\xFF..\xFF"
         "escape",
         ""},
        {"../file1", "../file1"},
        {"a\\..\\..\\file1", ""},
    };
    std::vector<LinkCase> cases;
    for (int level = 0; level <= 2; ++level) {
        for (const auto& t : targets) {
            cases.push_back({level, t.target, t.made});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Levels, UnlhaLinkTargetTest, ::testing::ValuesIn(LinkCases()),
                         [](const ::testing::TestParamInfo<LinkCase>& i) {
                             return "level" + std::to_string(i.param.level) + "_" +
                                    std::to_string(i.index);
                         });

// A small archive of several methods to damage.
std::string MakeVictim(const TempDir& dir) {
    WriteFile(dir / "t.txt", Text(150));
    WriteFile(dir / "r.bin", RandomBytes(300, 9));
    RunLine("u -x0 \"" + (dir / "v.lzh") + "\" \"" + (dir / "t.txt") + "\" \"" + (dir / "r.bin") +
            "\"");
    return ReadFile(dir / "v.lzh");
}

// A flipped byte gives an error, or (where it touches nothing that matters, such as a
// block's symbol count beyond the file's end) exactly the original files; never wrong
// data and never a crash.
TEST_F(UnlhaHostileTest, FlippedBytesGiveAnErrorOrTheOriginalData) {
    const std::string good = MakeVictim(dir);
    ASSERT_GT(good.size(), 500u);
    const std::string path = dir / "bad.lzh";
    Api& api = Api::Get();
    size_t errors = 0;
    for (size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0xFF);
        WriteFile(path, bad);
        Result t = RunLine("t \"" + path + "\"");
        bool check = api.CheckArchive(path.c_str(), UNLHA_CHECK_FULLCRC) != 0;
        EXPECT_EQ(check, t.rc == 0) << "flipped byte " << i;
        std::string out = dir / ("out" + std::to_string(i) + "/");
        Result x = RunLine("x \"" + path + "\" \"" + out + "\"");
        if (t.rc != 0) {
            ++errors;
            EXPECT_NE(x.rc, 0) << "flipped byte " << i;
        } else {
            EXPECT_EQ(x.rc, 0) << "flipped byte " << i;
            EXPECT_EQ(ReadFile(out + "t.txt"), Text(150)) << "flipped byte " << i;
            EXPECT_EQ(ReadFile(out + "r.bin"), RandomBytes(300, 9)) << "flipped byte " << i;
        }
    }
    EXPECT_GT(errors, good.size() * 95 / 100);
}

TEST_F(UnlhaHostileTest, TruncatedArchivesAreErrors) {
    const std::string good = MakeVictim(dir);
    // Where entries end: a cut exactly there leaves a shorter archive without its end
    // mark, which is readable.
    std::set<size_t> boundaries;
    {
        FILE* f = fopen((dir / "v.lzh").c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint64_t pos = 0;
        qd::lha::EntryHeader h;
        int err = 0;
        while (qd::lha::ReadHeader(f, pos, good.size(), h, err) == qd::lha::ReadResult::Entry) {
            pos = h.dataPos + h.packedSize;
            boundaries.insert(pos);
        }
        fclose(f);
    }
    ASSERT_EQ(boundaries.size(), 2u);
    const std::string path = dir / "cut.lzh";
    for (size_t len = 0; len + 1 < good.size(); ++len) {
        if (boundaries.count(len) != 0) {
            continue;
        }
        WriteFile(path, good.substr(0, len));
        EXPECT_NE(RunLine("t \"" + path + "\"").rc, 0) << "length " << len;
        EXPECT_NE(RunLine("x \"" + path + "\" \"" + (dir / "out/") + "\"").rc, 0)
            << "length " << len;
    }
    // Only the end mark missing: still a readable archive.
    WriteFile(path, good.substr(0, good.size() - 1));
    EXPECT_EQ(RunLine("t \"" + path + "\"").rc, 0);
}

TEST_F(UnlhaHostileTest, RandomGarbageAfterAValidHeaderIsAnError) {
    // A valid header whose lh5 data is noise: decoding must stop with an error.
    NewEntry e;
    e.name = "noise";
    std::memcpy(e.method, "-lh5-", 6);
    for (unsigned seed = 0; seed < 300; ++seed) {
        std::string data = RandomBytes(64 + seed % 200, seed);
        e.packedSize = data.size();
        e.origSize = 100000;
        std::vector<uint8_t> h = BuildLevel2Header(e, false);
        WriteFile(dir / "n.lzh", std::string(h.begin(), h.end()) + data + std::string(1, '\0'));
        EXPECT_NE(RunLine("t \"" + (dir / "n.lzh") + "\"").rc, 0) << seed;
    }
}

// ---- the codec on its own ------------------------------------------------------------------

class StringSink : public qd::lha::ByteSink {
public:
    void Write(const uint8_t* d, size_t n) override {
        s.append(reinterpret_cast<const char*>(d), n);
    }
    std::string s;
};

class BitWriter {
public:
    void Put(int n, uint32_t v) {
        for (int i = n - 1; i >= 0; --i) {
            acc_ = static_cast<uint8_t>((acc_ << 1) | ((v >> i) & 1));
            if (++count_ == 8) {
                out_ += static_cast<char>(acc_);
                count_ = 0;
                acc_ = 0;
            }
        }
    }
    std::string Bytes() {
        std::string s = out_;
        if (count_ > 0) {
            s += static_cast<char>(acc_ << (8 - count_));
        }
        return s + std::string(8, '\0');
    }

private:
    std::string out_;
    uint8_t acc_ = 0;
    int count_ = 0;
};

int DecodeCode(const std::string& stream, uint64_t origSize) {
    StringSource src(stream);
    StringSink out;
    try {
        qd::lha::Decode(13, src, stream.size(), origSize, out);
    } catch (const qd::lha::CodecError& e) {
        return e.code();
    }
    return 0;
}

TEST(UnlhaCodec, BadHuffmanTablesAreRejected) {
    struct Case {
        const char* what;
        std::vector<int> lengths; // code-length table lengths (first table of a block)
    };
    const Case cases[] = {
        {"over-subscribed", {1, 1, 1}},
        {"incomplete", {1, 2}},
        {"all zero", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        BitWriter w;
        w.Put(16, 10);                                     // block size
        w.Put(5, static_cast<uint32_t>(c.lengths.size())); // entries of the first table
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            w.Put(3, static_cast<uint32_t>(c.lengths[i]));
            if (i + 1 == 3) {
                w.Put(2, 0); // no zero run after the third length
            }
        }
        EXPECT_EQ(DecodeCode(w.Bytes(), 10), UNLHA_ERROR_HUFFMAN_CODE) << c.what;
    }
    // A table that claims more entries than its alphabet has.
    BitWriter w;
    w.Put(16, 10);
    w.Put(5, 25);
    EXPECT_EQ(DecodeCode(w.Bytes(), 10), UNLHA_ERROR_HUFFMAN_CODE);
    // A zero block size.
    BitWriter z;
    z.Put(16, 0);
    EXPECT_EQ(DecodeCode(z.Bytes(), 10), UNLHA_ERROR_BROKEN_DATA);
}

TEST(UnlhaCodec, RoundTripsDataOfManyShapes) {
    const std::vector<std::string> inputs = {
        "a",
        std::string(1, '\0'),
        std::string(100000, 'z'),
        Text(5000),
        RandomBytes(5000, 7) + RandomBytes(5000, 7) + Text(100),
        std::string("ab") + std::string(70000, 'b') + "abc",
    };
    for (const std::string& in : inputs) {
        StringSink packed;
        qd::lha::Lh5Encoder enc(packed, UINT64_MAX);
        enc.Write(reinterpret_cast<const uint8_t*>(in.data()), in.size());
        enc.Finish();
        ASSERT_FALSE(enc.Exceeded());
        StringSource src(packed.s);
        StringSink out;
        qd::lha::Decode(13, src, packed.s.size(), in.size(), out);
        EXPECT_EQ(out.s, in) << "input of " << in.size() << " bytes";
    }
}

} // namespace
} // namespace qd::lhatest
