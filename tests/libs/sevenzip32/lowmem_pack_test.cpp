// Every format the libraries write packs a 1 GiB file in a process limited to 256 MiB of
// address space (`ulimit -v 262144`), through the libraries' command entries, and the
// peer tool accepts each archive. The file mixes text, incompressible stretches and long
// zero runs, so that every encoder meets all three without the slow ones taking long.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archiver/archiver_test_support.h"
#include "support/sampledata.h"

namespace qd::arctest {
namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kFileSize = 1024 * kMiB;
constexpr const char* kLimitKiB = "262144";

// Each MiB: a piece of text (a different cut every time), an incompressible stretch
// (new bytes every time) and zeros.
void WriteData(const std::string& path) {
    const std::string text = test::VariedText(4 * kMiB, 70);
    std::mt19937_64 rng(71);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(kMiB);
    for (size_t at = 0; at < kFileSize; at += kMiB) {
        std::fill(block.begin(), block.end(), '\0');
        const size_t cut = rng() % (text.size() - 64 * 1024);
        std::copy_n(text.data() + cut, 48 * 1024, block.data());
        for (size_t i = 48 * 1024; i < 64 * 1024; i += 8) {
            const uint64_t v = rng();
            std::memcpy(block.data() + i, &v, 8);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    ASSERT_TRUE(out.good());
}

TEST(LowAddressSpace, EveryFormatPacksAGigabyteWithin256MiB) {
    TempDir dir;
    WriteData(dir / "in/big.bin");
    const std::string in = "\"" + (dir / "in") + "/\"";
    auto arc = [&](const std::string& name) { return Quote(dir / name); };
    auto q = [&](const std::string& name) { return "\"" + (dir / name) + "\""; };
    const struct {
        const char* library;
        const char* entry;
        std::string line;
        std::string check; // the peer tool, silenced
    } cases[] = {
        {"libunlha32.so", "Unlha", "a " + q("a.lzh") + " " + in + " big.bin",
         "lhasa t " + arc("a.lzh") + " >/dev/null"},
        {"libzip32j.so", "Zip", "-j -6 " + q("a.zip") + " " + in + " big.bin",
         "unzip -tqq " + arc("a.zip")},
        {"libtar32.so", "Tar", "c -z -f " + q("a.tgz") + " -o " + in + " big.bin",
         "gzip -t " + arc("a.tgz") + " && tar tzf " + arc("a.tgz") + " >/dev/null"},
        {"libtar32.so", "Tar", "c -B -f " + q("a.tar.bz2") + " -o " + in + " big.bin",
         "bzip2 -t " + arc("a.tar.bz2") + " && tar tjf " + arc("a.tar.bz2") + " >/dev/null"},
        {"lib7-zip32.so", "SevenZip", "u \"-o" + (dir / "in") + "/\" " + q("a.7z") + " big.bin",
         "7z t " + arc("a.7z") + " >/dev/null"},
        {"libcab32.so", "Cab", "-a " + q("a.cab") + " " + in + " big.bin",
         "cabextract -tq " + arc("a.cab")},
    };
    for (const auto& c : cases) {
        const auto began = std::chrono::steady_clock::now();
        std::string log;
        const int rc =
            Shell("exec " + Quote(std::string(QD_TESTS_BIN_DIR) + "/limited_run") + " " +
                      kLimitKiB + " " + Quote(std::string(QD_BIN_DIR) + "/" + c.library) + " " +
                      c.entry + " " + Quote(c.line),
                  log);
        const auto packed = std::chrono::steady_clock::now();
        EXPECT_EQ(rc, 0) << c.library << " " << c.line << "\n" << log;
        if (rc == 0) {
            EXPECT_EQ(Shell(c.check, log), 0) << c.check << "\n" << log;
        }
        const auto checked = std::chrono::steady_clock::now();
        using std::chrono::duration;
        std::printf("%-14s %-40.40s packed in %.1f s, checked in %.1f s\n", c.library,
                    c.line.c_str(), duration<double>(packed - began).count(),
                    duration<double>(checked - packed).count());
        std::fflush(stdout);
        Shell("rm -f " + arc("a.lzh") + " " + arc("a.zip") + " " + arc("a.tgz") + " " +
              arc("a.tar.bz2") + " " + arc("a.7z") + " " + arc("a.cab"));
    }
}

} // namespace
} // namespace qd::arctest
