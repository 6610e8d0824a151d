// Packs one generated file (half text, half random, by default 64 MB) with
// libunlha32.so and with jlha, each in a child process, and prints the wall time, the
// speed and the child's peak resident memory. Also packs a file a quarter of that size,
// to show that our memory does not grow with the data.
#include "unlha32.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each megabyte written is 512 KiB of text records followed by 512 KiB of random bytes. The fixed
// seed 1 gives the same file on every run, so both packers see identical data.
void MakeInput(const std::string& path, long megabytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) {
        perror(path.c_str());
        exit(1);
    }
    std::mt19937 rng(1);
    std::string chunk;
    for (long mb = 0; mb < megabytes; ++mb) {
        chunk.clear();
        // Records are appended until the text reaches at least 512 KiB. It is then cut to exactly
        // 512 KiB, possibly mid-record.
        while (chunk.size() < 512 * 1024) {
            chunk += "record " + std::to_string(rng() % 100000) + " status ok, value " +
                     std::to_string(rng() % 1000) + "\n";
        }
        chunk.resize(512 * 1024);
        for (int i = 0; i < 512 * 1024; ++i) {
            // static_cast<char> keeps only the low byte of each generator value.
            chunk.push_back(static_cast<char>(rng()));
        }
        fwrite(chunk.data(), 1, chunk.size(), f);
    }
    fclose(f);
}

struct Measure {
    double seconds;
    long maxRssKb;
    int status;
};

// The clock starts before fork, so the time includes starting the child. The child leaves through
// _exit with work's result, skipping the parent's exit handlers.
template <typename F> Measure InChild(F&& work) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        _exit(work());
    }
    int status = 0;
    struct rusage ru {};
    // wait4 returns the child's own rusage. On Linux ru_maxrss is in kilobytes, which Report
    // divides by 1024. A child that did not exit normally gets status -1.
    wait4(pid, &status, 0, &ru);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {s, ru.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

int PackWithLibrary(const std::string& archive, const std::string& input) {
    // QD_BIN_DIR is fixed at build time. A library that cannot be loaded gives exit status 2.
    void* h = dlopen(QD_BIN_DIR "/libunlha32.so", RTLD_NOW);
    if (h == nullptr) {
        return 2;
    }
    auto unlha = reinterpret_cast<decltype(&::Unlha)>(dlsym(h, "Unlha"));
    char out[4096];
    // Both paths are quoted so that spaces in them stay inside one argument.
    std::string line = "u -x0 \"" + archive + "\" \"" + input + "\"";
    return unlha(nullptr, line.c_str(), out, sizeof(out)) == 0 ? 0 : 1;
}

int PackWithJlha(const std::string& dir, const std::string& archive) {
    // jlha runs inside dir and names its input "input.bin", matching the path main gives
    // MakeInput.
    if (chdir(dir.c_str()) != 0) {
        return 2;
    }
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // execlp returns only when jlha could not be started; 127 is then the child's status.
    execlp("jlha", "jlha", "c2o5q", archive.c_str(), "input.bin", static_cast<char*>(nullptr));
    return 127;
}

long SizeOf(const std::string& path) {
    struct stat st {};
    // A missing archive, for example after a failed pack, reports size -1.
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void Report(const char* who, long mb, const Measure& m, long packed) {
    printf("%-10s %5ld MB  %7.2f s  %7.1f MB/s  peak %7.1f MB  packed %ld bytes%s\n", who, mb,
           m.seconds, static_cast<double>(mb) / m.seconds, static_cast<double>(m.maxRssKb) / 1024.0,
           packed, m.status == 0 ? "" : "  (failed)");
}

} // namespace

int main(int argc, char** argv) {
    long mb = argc > 1 ? std::atol(argv[1]) : 64;
    char tmpl[] = "/tmp/bench-lha-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    const std::string input = dir + "/input.bin";
    // The quarter size runs first: 64 gives 16 MB, then 64 MB. Integer division means an argument
    // under 4 gives a 0 MB first round.
    for (long size : {mb / 4, mb}) {
        MakeInput(input, size);
        std::string ours = dir + "/ours.lzh";
        std::string theirs = dir + "/jlha.lzh";
        // Old archives are removed so each size and time reflects this round, not an update of the
        // previous archive.
        unlink(ours.c_str());
        unlink(theirs.c_str());
        Measure a = InChild([&] { return PackWithLibrary(ours, input); });
        Report("unlha32", size, a, SizeOf(ours));
        Measure b = InChild([&] { return PackWithJlha(dir, theirs); });
        Report("jlha", size, b, SizeOf(theirs));
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
