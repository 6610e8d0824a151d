// The unattended road with the real programs: Quorin (offscreen) starts a card due two
// seconds later whose program is `dorvane exec exit`; Dorvane's stored job compresses a
// file to an .lzh archive with our LHA library.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <random>
#include <regex>
#include <sys/stat.h>

#include "support/files.h"
#include "support/process.h"

using namespace qd::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(Road, QuorinCardRunsDorvaneWhichPacksAnLhaArchive) {
    const fs::path dir = MakeTempDir("quorin-road");
    CopyQuorinAndDorvane(dir);
    fs::create_directory(dir / "run");
    // Owner-only access (0700) is what an XDG runtime directory is expected to have, and Quorin is
    // given this folder as XDG_RUNTIME_DIR below.
    chmod((dir / "run").c_str(), 0700);
    fs::create_directory(dir / "data");

    // Text and incompressible bytes, so both the compressed and the stored paths count.
    std::string bytes = "report line\r\nsecond line\n";
    // The fixed seed makes the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    // When i % 3 is nonzero the byte is random, so two bytes of every three are random and every
    // third is 'a'.
    for (int i = 0; i < 70000; ++i)
        bytes += static_cast<char>(i % 3 ? rng() : 'a');
    const fs::path source = dir / "data" / "report.txt";
    std::ofstream(source, std::ios::binary) << bytes;
    const fs::path archive = dir / "data" / "report.lzh";

    // The wait further down needs the source gone once the archive exists, which goes with
    // SourDelete=1 here.
    std::ofstream(dir / "dorvane.ini")
        << "[System]\r\nJobKind=1\r\nSourceFile=" << source.string()
        << "\r\nDistFile=" << archive.string() << "\r\nSourDelete=1\r\nOverWrite=0\r\n";
    std::time_t due = std::time(nullptr) + 2;
    std::tm tm{};
    localtime_r(&due, &tm);
    char t[16];
    // The same string t is reused in the log pattern, so the log must carry exactly the due
    // second.
    std::strftime(t, sizeof t, "%H:%M:%S", &tm);
    std::ofstream(dir / "quorin.Dat", std::ios::binary)
        << "1,1,1,1,1,1,1,1,0,0,0,1,0," << t << "," << (dir / "dorvane").string()
        << ",exec exit,Pack report\r\n";

    // Five seconds before quitting is enough to pass the card due two seconds ahead, and the
    // emptied displays keep it offscreen.
    Process q = Start((dir / "quorin").string(), {}, dir,
                      {{"QT_QPA_PLATFORM", "offscreen"},
                       {"DISPLAY", ""},
                       {"WAYLAND_DISPLAY", ""},
                       {"XDG_RUNTIME_DIR", (dir / "run").string()},
                       {"QUORIN_QUIT_AFTER", "5"}},
                      (dir / "quorin.out").string());
    ASSERT_EQ(q.Wait(30s), 0) << ReadFile(dir / "quorin.out");
    // Dorvane may still be packing after Quorin has ended, hence a separate wait.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(archive) && !fs::exists(source); }, 20s))
        << ReadFile(dir / "quorin.out");

    const std::string log = ReadFile(dir / "TaskLog.Log");
    // regex_match needs the whole log to be this one line.
    EXPECT_TRUE(
        std::regex_match(log, std::regex(R"(\[\d{4} [A-Z][a-z]{2}/\d{2} )" + std::string(t) +
                                         R"(\] Executed Pack report\r\n)")))
        << log;

    EXPECT_EQ(Shell("lhasa t '" + archive.string() + "'"), 0);
    EXPECT_EQ(Shell("bsdtar -tf '" + archive.string() + "'"), 0);
    const fs::path out = dir / "extracted";
    fs::create_directory(out);
    ASSERT_EQ(Shell("cd '" + out.string() + "' && lhasa x '" + archive.string() + "'"), 0);
    std::string found;
    // The search is recursive because the archive may store a folder path with the file.
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.path().filename() == "report.txt")
            found = ReadFile(e.path());
    // The extracted file must match byte for byte, carriage returns and random bytes included.
    EXPECT_EQ(found, bytes);
    fs::remove_all(dir);
}

} // namespace
