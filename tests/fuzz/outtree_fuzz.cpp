// Random sequences of extracted entries for the output folder routine that every archiver
// library extracts through. A line holds entries separated by ';': "f name" a file, "r name"
// a file over whatever is there, "d name" a folder, "l name>target" a symbolic link, "h
// name>target" a hard link with data. After each line nothing beside the output folder
// has changed, and every link in it that can be followed ends inside it. Built as a
// libFuzzer target (LLVMFuzzerTestOneInput), or with QD_FUZZ_PLAIN_DRIVER as a program
// that feeds random and mutated lines with a fixed seed: `outtree_fuzz_driver <iterations>`.
#include "outtree.h"

#include "line_driver.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Check(bool ok, const char* what, const std::string& input) {
    if (!ok) {
        std::fprintf(stderr, "%s broken for input of %zu bytes\n", what, input.size());
        std::abort();
    }
}

// base/out is extracted to; base/canary/target must never change. On a tmpfs when there
// is one: every line makes and removes a tree, which a disk file system makes slow.
const std::string& Base() {
    // Kept for the whole run (never destroyed) so that the exit handler can still use it.
    static const std::string* base = [] {
        std::error_code ec;
        const fs::path top = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                                 ? fs::path("/dev/shm")
                                 : fs::temp_directory_path();
        std::string pattern = (top / "outtree-fuzz.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        fs::create_directories(pattern + "/canary");
        std::ofstream(pattern + "/canary/target") << "canary";
        return new std::string(pattern);
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(*base, ec);
        });
        return true;
    }();
    (void)cleanup;
    return *base;
}

// The canary file, its link count, and the names in the canary folder and beside it.
std::string Canary() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(Base() + "/canary"))
        names.insert("canary/" + e.path().filename().string());
    for (const auto& e : fs::directory_iterator(Base()))
        names.insert(e.path().filename().string());
    std::ifstream in(Base() + "/canary/target");
    std::string s(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    s += ";" + std::to_string(fs::hard_link_count(Base() + "/canary/target"));
    for (const std::string& n : names)
        s += ";" + n;
    return s;
}

void Exercise(const std::string& line) {
    using namespace qd::arc;
    const std::string out = Base() + "/out";
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);
    static const std::string before = Canary();
    {
        OutputTree tree(out);
        size_t at = 0;
        while (at <= line.size()) {
            size_t end = line.find(';', at);
            if (end == std::string::npos)
                end = line.size();
            const std::string item = line.substr(at, end - at);
            at = end + 1;
            if (item.size() < 3 || item[1] != ' ')
                continue;
            std::string name = item.substr(2), target;
            const size_t arrow = name.find('>');
            if (arrow != std::string::npos) {
                target = name.substr(arrow + 1);
                name.resize(arrow);
            }
            std::vector<std::string> parts, tparts;
            std::string why;
            if (!SplitEntryName(name, parts, why) || parts.empty())
                continue;
            for (const std::string& p : parts)
                Check(p != ".." && p != "." && !p.empty() && !HasControlCharacter(p),
                      "SplitEntryName", line);
            const FileFiller fill = [](int fd) {
                if (write(fd, "data", 4) != 4)
                    throw OutError{kOutCannotWrite, "write"};
            };
            try {
                switch (item[0]) {
                case 'f':
                case 'r':
                    tree.WriteFile(parts, 0644, 0, item[0] == 'r', fill);
                    break;
                case 'd':
                    tree.MakeFolders(parts, parts.size());
                    break;
                case 'l':
                    tree.MakeSymlink(parts, target, true);
                    break;
                case 'h':
                    if (SplitEntryName(target, tparts, why) && !tparts.empty())
                        tree.MakeHardLink(parts, tparts, false, &fill);
                    break;
                default:
                    break;
                }
            } catch (const OutError&) {
            }
        }
    }
    Check(Canary() == before, "the canary folder", line);
    char real[PATH_MAX];
    Check(realpath(out.c_str(), real) != nullptr, "the output folder", line);
    const std::string top = real;
    for (auto it = fs::recursive_directory_iterator(out, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec) || realpath(it->path().c_str(), real) == nullptr)
            continue;
        const std::string to = real;
        Check(to == top || to.rfind(top + "/", 0) == 0, "a link leads outside", line);
    }
}

} // namespace

#ifdef QD_FUZZ_PLAIN_DRIVER

int main(int argc, char** argv) {
    const std::vector<std::string> seeds = {
        "l a>.;l b>a/a/../canary/target;f b;l c>a/a/a/../../../canary;f c/x",
        "l esc>../canary;f esc/x;l abs>/tmp;r abs;h h>../canary/target",
        "d d;f d/f;l d/up>..;l d/s>up/up/canary;h g>d/f;l t>d/up/d/f;r t",
        "l x>y;l y>x;f x/z;l n>missing/../..;d missing;f n",
        "f a\\b;l q>a\\..\\..\\canary;h k>a/b;r k;f ./k/./z",
    };
    const std::string alphabet = ";>/\\.. abcdfhlrxyz\x01";
    return qd::fuzz::RunLineDriver(argc, argv, "outtree fuzz driver", seeds, alphabet, Exercise);
}

#else

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Exercise(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}

#endif
