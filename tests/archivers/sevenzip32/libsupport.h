// Helpers of the 7-Zip, CAB and RAR library tests: the library loaded from the bin
// folder with dlopen, scratch folders, files, and shell commands whose output is kept
// (a tool's own summary lines never reach the test log unless a check fails).
#pragma once
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "arcdefs.h"

namespace qd::libtest {

class Library {
public:
    explicit Library(const std::string& file) {
        handle_ = dlopen((std::string(QD_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            throw std::runtime_error(dlerror());
    }
    ~Library() { dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    template <typename F> F Get(const std::string& name) const {
        void* p = dlsym(handle_, name.c_str());
        if (!p)
            throw std::runtime_error("missing export " + name);
        return reinterpret_cast<F>(p);
    }

private:
    void* handle_;
};

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "qdmorelib.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every byte value in a changing order, then text that compresses well.
inline std::string Sample(size_t repeat = 40) {
    std::string bytes;
    for (size_t round = 0; round < repeat; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(static_cast<char>((b * 7 + round) & 0xFF));
    for (int i = 0; i < 2000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    return bytes;
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a shell command; its output (stdout and stderr) goes to `output`.
inline int Shell(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        output.append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entry names of ARC_INDIVIDUALINFO records through the search entries.
template <typename Open, typename First, typename Next, typename Close>
std::vector<std::string> ListNames(Open open, First first, Next next, Close close,
                                   const std::string& archive) {
    std::vector<std::string> names;
    HANDLE arc = open(nullptr, archive.c_str(), 0);
    if (!arc)
        return names;
    ARC_INDIVIDUALINFO info{};
    for (int rc = first(arc, "*", &info); rc == 0; rc = next(arc, &info))
        names.push_back(info.szFileName);
    close(arc);
    return names;
}

} // namespace qd::libtest
