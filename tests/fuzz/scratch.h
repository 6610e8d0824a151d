// The scratch folder of the fuzz targets that extract: an output folder beside a canary
// folder that must never change, and the checks made after each extraction.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qd::fuzz {

namespace fs = std::filesystem;

// Ends the run (a finding) when a check fails.
inline void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The scratch folder of the process: scratch/out is extracted to, scratch/canary/target
// must never change. On a tmpfs when there is one; kept for the
// whole run (never destroyed) so that the exit handler can still remove it.
inline const std::string& Scratch() {
    static const std::string* dir = [] {
        std::error_code ec;
        const std::string base = fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0
                                     ? "/dev/shm"
                                     : fs::temp_directory_path().string();
        std::string pattern = base + "/qd-fuzz.XXXXXX";
        Check(mkdtemp(pattern.data()) != nullptr, "no scratch folder");
        fs::create_directories(pattern + "/canary");
        FILE* f = std::fopen((pattern + "/canary/target").c_str(), "wb");
        Check(f != nullptr && std::fputs("canary", f) >= 0 && std::fclose(f) == 0, "no canary");
        std::atexit([] {
            std::error_code e;
            fs::remove_all(Scratch(), e);
        });
        return new std::string(pattern);
    }();
    return *dir;
}

inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names beside the output folder, and the canary folder's and file's inode, mode,
// link count, size and times (a name added to the folder, or a write, link or mode change
// of the file, changes one of them).
inline std::string CanaryState() {
    std::string s;
    for (const std::string& n : Names(Scratch()))
        if (n != "out")
            s += n + ";";
    for (const char* name : {"/canary", "/canary/target"}) {
        struct stat st {};
        if (lstat((Scratch() + name).c_str(), &st) == 0)
            s += std::to_string(st.st_ino) + ":" + std::to_string(st.st_mode) + ":" +
                 std::to_string(st.st_nlink) + ":" + std::to_string(st.st_size) + ":" +
                 std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                 ":" + std::to_string(st.st_ctim.tv_sec) + "." +
                 std::to_string(st.st_ctim.tv_nsec) + ";";
    }
    return s;
}

// Nothing beside the output folder changed; every link in it that can be followed ends
// inside it, and every other name of a file in it is in it too.
inline void CheckOutput(const std::string& out, const std::string& canary) {
    Check(CanaryState() == canary, "extraction changed the folder beside the output folder");
    char real[PATH_MAX];
    if (realpath(out.c_str(), real) == nullptr)
        return; // nothing was extracted
    const std::string top = real;
    std::map<ino_t, std::pair<nlink_t, nlink_t>> names; // inode -> links, names seen
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(out, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        if (lstat(it->path().c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            if (realpath(it->path().c_str(), real) != nullptr) {
                const std::string to = real;
                Check(to == top || to.rfind(top + "/", 0) == 0,
                      "extraction made a link that leads outside");
            }
        } else if (S_ISREG(st.st_mode) && st.st_nlink > 1) {
            auto& [links, seen] = names[st.st_ino];
            links = st.st_nlink;
            ++seen;
        }
    }
    for (const auto& [ino, n] : names)
        Check(n.first == n.second, "extraction made a second name of a file outside");
}

inline void Clear(const std::string& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    Check(!fs::exists(fs::symlink_status(folder, ec)), "the output folder cannot be removed");
}

} // namespace qd::fuzz
