// Random input for the LHA library's header reader, decoder and extraction (into a scratch
// folder beside a canary folder that must never change, every link made ending inside the
// output folder). The scratch folder is on a memory file system (/dev/shm) when there is
// one, so that extracting every input stays quick; the lh5 encoder has a round-trip target
// of its own (lh5enc_fuzz). Built as a libFuzzer target (LLVMFuzzerTestOneInput), or with
// QD_FUZZ_PLAIN_DRIVER as a program that mutates a valid archive with a fixed seed:
// `unlha32_fuzz_driver <iterations>`; `unlha32_fuzz_driver --seed <file>` writes that
// archive as a starting corpus.
#include "codec.h"
#include "header.h"
#include "ops.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// scratch/out is extracted to; scratch/canary/target must never change. Kept for the whole
// run (never destroyed) so that the exit handler can still remove it.
const std::string& Scratch() {
    static const std::string* dir = [] {
        std::error_code ec;
        const fs::path base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string pattern = (base / "unlha32-fuzz.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            abort();
        }
        fs::create_directories(pattern + "/canary");
        std::ofstream(pattern + "/canary/target") << "canary";
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Scratch(), ec);
        });
        return new std::string(pattern);
    }();
    return *dir;
}

std::string CanaryState() {
    std::string s;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(Scratch() + "/canary", ec)) {
        s += e.path().string() + ";";
    }
    std::ifstream in(Scratch() + "/canary/target");
    s += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    return s + ";" + std::to_string(fs::hard_link_count(Scratch() + "/canary/target", ec));
}

// Extracts the archive at `path` and checks that nothing left the output folder.
void ExtractAndCheck(const std::string& path) {
    static const std::string canary = CanaryState();
    const std::string out = Scratch() + "/out";
    std::string log;
    qd::lha::ProgressTarget none;
    qd::lha::RunCommand("x -jso1 \"" + path + "\" \"" + out + "/\"", none, log);
    if (CanaryState() != canary) {
        std::fprintf(stderr, "extraction changed the canary folder\n");
        abort();
    }
    char real[PATH_MAX];
    std::string top = realpath(out.c_str(), real) ? real : out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(out, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec) && realpath(it->path().c_str(), real) != nullptr) {
            const std::string to = real;
            if (to != top && to.rfind(top + "/", 0) != 0) {
                std::fprintf(stderr, "extraction made a link that leads outside\n");
                abort();
            }
        }
    }
    fs::remove_all(out, ec);
}

// Runs every reading path over `data` held in an anonymous file.
void Exercise(const uint8_t* data, size_t size) {
    static int fd = memfd_create("unlha32-fuzz", 0);
    if (fd < 0) {
        abort();
    }
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        abort();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    qd::lha::CheckArchiveFile(path, 2);
    std::string log;
    qd::lha::ProgressTarget none;
    qd::lha::RunCommand("t \"" + path + "\"", none, log);
    qd::lha::RunCommand("l \"" + path + "\"", none, log);
    std::vector<uint8_t> buf(4096);
    DWORD written = 0;
    qd::lha::ExtractToMemory(" \"" + path + "\" \"*\"", buf.data(),
                             static_cast<uint32_t>(buf.size()), nullptr, nullptr, &written, log);
    ExtractAndCheck(path);
    qd::lha::ArchiveReader reader;
    if (reader.Open(path) == 0) {
        qd::lha::EntryHeader h;
        UNLHA_INDIVIDUALINFO info;
        for (int i = 0; i < 1000 && reader.Next(h) == 0; ++i) {
            qd::lha::FillIndividualInfo(h, info);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Exercise(data, size);
    return 0;
}

#ifdef QD_FUZZ_PLAIN_DRIVER

#include "../support/foreignnames.h"
#include "mutate.h"

#include <random>

namespace {

class StringSink : public qd::lha::ByteSink {
public:
    void Write(const uint8_t* d, size_t n) override {
        s.append(reinterpret_cast<const char*>(d), n);
    }
    std::string s;
};

std::string Entry(const std::string& name, const std::string& data, bool compress) {
    qd::lha::NewEntry e;
    e.name = name;
    e.origSize = data.size();
    e.crc = qd::lha::Crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    e.mtime = 1600000000;
    e.mode = 0100644;
    std::string body = data;
    std::memcpy(e.method, "-lh0-", 6);
    if (compress) {
        StringSink sink;
        qd::lha::Lh5Encoder enc(sink, UINT64_MAX);
        enc.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        enc.Finish();
        body = sink.s;
        std::memcpy(e.method, "-lh5-", 6);
    }
    e.packedSize = body.size();
    std::vector<uint8_t> h = qd::lha::BuildLevel2Header(e, false);
    return std::string(h.begin(), h.end()) + body;
}

std::string Link(const std::string& name, const std::string& target) {
    qd::lha::NewEntry e;
    e.name = name;
    e.isSymlink = true;
    e.linkTarget = target;
    e.mtime = 1600000000;
    e.mode = 0120777;
    std::memcpy(e.method, "-lhd-", 6);
    std::vector<uint8_t> h = qd::lha::BuildLevel2Header(e, false);
    return std::string(h.begin(), h.end());
}

} // namespace

int main(int argc, char** argv) {
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "entry text " + std::to_string(i * 7919 % 1000) + " and more of the same\n";
    }
    // Our own headers, and those of Windows archivers: CP932 names with and without the
    // UTF-16 name extensions.
    const std::string seed =
        Entry("dir/a.txt", text, true) + Entry("b", "short", false) + Link("dir/l", "../b") +
        qd::test::LhaEntry("表示/ÜÖÄ", "一覧表 äöü.txt", "utf-16") +
        qd::test::LhaEntry("能力", "ソフト.txt", "cp932", false) + std::string(1, '\0');
    if (argc > 2 && std::strcmp(argv[1], "--seed") == 0) {
        FILE* out = std::fopen(argv[2], "wb");
        if (!out)
            return 1;
        const bool written = std::fwrite(seed.data(), 1, seed.size(), out) == seed.size();
        return std::fclose(out) == 0 && written ? 0 : 1;
    }
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    std::mt19937 rng(12345);
    for (long it = 0; it < iterations; ++it) {
        std::string s = seed;
        qd::fuzz::MutateBytes(s, rng, 0, false);
        Exercise(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    std::printf("unlha32 fuzz driver: %ld inputs read without a crash\n", iterations);
    return 0;
}

#endif
