// Helpers of the LHA library tests: a temporary folder, files, shell tools, and the
// library's entries loaded with dlopen from the build's bin folder.
#pragma once

#include "unlha32.h"

#include <gtest/gtest.h>

#include "support/sampledata.h"
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qd::lhatest {

using test::RandomBytes;
using test::VariedText;

// Streams the whole file through its buffer, so binary bytes come back unchanged; a file that
// cannot be opened yields an empty string.
inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The parent folder must already exist, and an existing file is cut to the new data.
inline void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// lstat does not follow a final symbolic link, so a dangling link still counts as existing.
inline bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

inline std::string Text(size_t lines) {
    std::string s;
    for (size_t i = 0; i < lines; ++i) {
        s += "line " + std::to_string(i) + " of a text that repeats itself with small changes\n";
    }
    return s;
}

inline std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// Runs a shell command with its output discarded (some tools print summaries that look
// like test results); returns the exit status.
inline int Sh(const std::string& cmd) {
    int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Runs a shell command and returns its standard output.
inline std::string ShOut(const std::string& cmd) {
    std::string out;
    // Only standard output is kept, so error messages cannot disturb callers that parse the
    // listing.
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
        out.append(buf, n);
    }
    // The exit status is dropped, so a failing command shows up only as empty or partial output.
    pclose(p);
    return out;
}

// Number of entries `lhasa l` lists (lines between the two dashed rules).
inline int LhasaCount(const std::string& archive) {
    // The listing is a header, a dashed rule, one line per entry, a second rule, then totals. With
    // three entries, rules becomes 1 after the first rule, three lines are counted, the second
    // rule makes it 2, and the totals line is skipped, giving 3. Output without two rules, such as
    // when the tool is missing, gives -1.
    std::istringstream in(ShOut("lhasa l " + Quote(archive)));
    std::string line;
    int rules = 0, count = 0;
    while (std::getline(in, line)) {
        // rfind with start position 0 only matches at the beginning, so this is a prefix test.
        if (line.rfind("----", 0) == 0) {
            ++rules;
            continue;
        }
        if (rules == 1) {
            ++count;
        }
    }
    return rules >= 2 ? count : -1;
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/unlha32-test-XXXXXX";
        // mkdtemp creates the folder and rewrites the XXXXXX in tmpl in place; the result is
        // copied into path_ before tmpl goes out of scope.
        path_ = mkdtemp(tmpl);
    }
    // Removal goes through Sh, so rm's messages never reach the test log.
    ~TempDir() { Sh("rm -rf " + Quote(path_)); }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The library's entries, looked up by name as the programs do.
struct Api {
    void* handle = nullptr;
    decltype(&::Unlha) Unlha = nullptr;
    decltype(&::UnlhaGetVersion) GetVersion = nullptr;
    decltype(&::UnlhaGetRunning) GetRunning = nullptr;
    decltype(&::UnlhaCheckArchive) CheckArchive = nullptr;
    decltype(&::UnlhaGetArchiveType) GetArchiveType = nullptr;
    decltype(&::UnlhaOpenArchive) OpenArchive = nullptr;
    decltype(&::UnlhaCloseArchive) CloseArchive = nullptr;
    decltype(&::UnlhaFindFirst) FindFirst = nullptr;
    decltype(&::UnlhaFindNext) FindNext = nullptr;
    decltype(&::UnlhaExtractMem) ExtractMem = nullptr;
    decltype(&::UnlhaSetOwnerWindowEx) SetOwnerWindowEx = nullptr;
    decltype(&::UnlhaKillOwnerWindowEx) KillOwnerWindowEx = nullptr;
    decltype(&::UnlhaGetWriteTimeEx) GetWriteTimeEx = nullptr;
    decltype(&::UnlhaGetCreateTimeEx) GetCreateTimeEx = nullptr;
    decltype(&::UnlhaGetAccessTimeEx) GetAccessTimeEx = nullptr;
    decltype(&::UnlhaGetOriginalSizeEx) GetOriginalSizeEx = nullptr;
    decltype(&::UnlhaGetCompressedSizeEx) GetCompressedSizeEx = nullptr;

    // The function-local static loads the library once, on first use; every later call shares the
    // same handle and pointers.
    static Api& Get() {
        static Api api = Load();
        return api;
    }

private:
    template <typename F> static void Bind(void* h, F& f, const char* name) {
        // A missing export leaves the member null rather than failing the whole load.
        f = reinterpret_cast<F>(dlsym(h, name));
    }
    static Api Load() {
        Api a;
        a.handle = dlopen(QD_BIN_DIR "/libunlha32.so", RTLD_NOW | RTLD_LOCAL);
        // If the library does not load, handle and every entry stay null, so callers can test
        // handle first.
        if (a.handle == nullptr) {
            return a;
        }
        Bind(a.handle, a.Unlha, "Unlha");
        Bind(a.handle, a.GetVersion, "UnlhaGetVersion");
        Bind(a.handle, a.GetRunning, "UnlhaGetRunning");
        Bind(a.handle, a.CheckArchive, "UnlhaCheckArchive");
        Bind(a.handle, a.GetArchiveType, "UnlhaGetArchiveType");
        Bind(a.handle, a.OpenArchive, "UnlhaOpenArchive");
        Bind(a.handle, a.CloseArchive, "UnlhaCloseArchive");
        Bind(a.handle, a.FindFirst, "UnlhaFindFirst");
        Bind(a.handle, a.FindNext, "UnlhaFindNext");
        Bind(a.handle, a.ExtractMem, "UnlhaExtractMem");
        Bind(a.handle, a.SetOwnerWindowEx, "UnlhaSetOwnerWindowEx");
        Bind(a.handle, a.KillOwnerWindowEx, "UnlhaKillOwnerWindowEx");
        Bind(a.handle, a.GetWriteTimeEx, "UnlhaGetWriteTimeEx");
        Bind(a.handle, a.GetCreateTimeEx, "UnlhaGetCreateTimeEx");
        Bind(a.handle, a.GetAccessTimeEx, "UnlhaGetAccessTimeEx");
        Bind(a.handle, a.GetOriginalSizeEx, "UnlhaGetOriginalSizeEx");
        Bind(a.handle, a.GetCompressedSizeEx, "UnlhaGetCompressedSizeEx");
        return a;
    }
};

struct Result {
    int rc;
    std::string output;
};

inline Result RunLine(const std::string& line) {
    // The buffer starts zeroed, so the string built below ends at the first NUL even when the
    // library writes nothing.
    std::vector<char> buf(65536, '\0');
    int rc = Api::Get().Unlha(nullptr, line.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    return {rc, std::string(buf.data())};
}

struct Listed {
    std::string name;
    std::string method;
    UNLHA_INDIVIDUALINFO info;
};

// Every entry through OpenArchive/FindFirst/FindNext.
inline std::vector<Listed> ListEntries(const std::string& archive, const char* wild = "*") {
    std::vector<Listed> out;
    Api& api = Api::Get();
    // A null handle returns an empty list, so an archive that cannot be opened looks the same as
    // an empty one.
    HARC h = api.OpenArchive(nullptr, archive.c_str(), 0);
    if (h == nullptr) {
        return out;
    }
    UNLHA_INDIVIDUALINFO info;
    // FindFirst and FindNext return 0 while an entry is found, and any other value ends the loop.
    // Each entry is copied into out, so the next call overwriting info leaves the stored entries
    // intact.
    for (int rc = api.FindFirst(h, wild, &info); rc == 0; rc = api.FindNext(h, &info)) {
        out.push_back({info.szFileName, info.szMode, info});
    }
    api.CloseArchive(h);
    return out;
}

} // namespace qd::lhatest
