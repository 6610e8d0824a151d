// dorvane exec exit compressing a source that has a case twin beside it (Report.txt and
// REPORT.txt), or whose name holds '*', '?' or '[' and has neighbours such a pattern
// would match, with every library: the archive holds that one file, as peer tools list
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "libs/cmdline/listing.h"

namespace qd::libtest {
namespace {

using arctest::ReadFile;
using arctest::RunProgram;
using arctest::TempDir;
using arctest::WriteFile;

TEST(DorvaneNames, ACompressJobPacksExactlyItsSource) {
    TempDir app, data;
    arctest::InstallDorvane(QD_BIN_DIR, app,
                            {"libunlha32.so", "libzip32j.so", "libunzip32.so", "libtar32.so",
                             "lib7-zip32.so", "libcab32.so"});
    const struct {
        const char* ext;
        std::function<Names(const std::string&)> list;
    } families[] = {
        {".lzh", LhasaNames},      {".zip", UnzipNames},  {".tgz", BsdtarNames},
        {".tar", BsdtarNames},     {".bz2", BsdtarNames}, {".7z", SevenZipNames},
        {".cab", CabextractNames},
    };
    const struct {
        const char* source;
        std::vector<const char*> neighbours;
    } sources[] = {
        {"Report.txt", {"REPORT.txt", "report.txt"}},
        {"a*b.txt", {"aXb.txt", "AXB.txt"}},
        {"q?.txt", {"qq.txt"}},
        {"[x].txt", {"x.txt"}},
    };
    int n = 0;
    for (const auto& s : sources) {
        const std::string folder = data / ("set" + std::to_string(n++));
        for (const char* other : s.neighbours)
            WriteFile(folder + "/" + other, other);
        const std::string source = folder + "/" + s.source;
        WriteFile(source, "the source");
        for (const auto& f : families) {
            const std::string archive = data / (std::string("out") + std::to_string(n) + f.ext);
            WriteFile(app / "dorvane.ini", "[System]\r\nJobKind=1\r\nSourceFile=" + source +
                                               "\r\nDistFile=" + archive +
                                               "\r\nSourDelete=0\r\nOverWrite=0\r\n");
            ASSERT_EQ(RunProgram({app / "dorvane", "exec", "exit"}), 0) << s.source << f.ext;
            // The entry keeps the source's folders (without the leading '/'); the cabinet
            // lists its folders with '/' too.
            EXPECT_EQ(f.list(archive), (Names{source.substr(1)})) << s.source << f.ext;
            EXPECT_EQ(ReadFile(source), "the source");
        }
    }
}

} // namespace
} // namespace qd::libtest
