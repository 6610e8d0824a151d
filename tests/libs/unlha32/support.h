// Helpers of the LHA library tests: a temporary folder, files, shell tools, and the
// library's entries loaded with dlopen from the build's bin folder.
#pragma once

#include "codec.h"
#include "unlha32.h"

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/process.h"
#include "support/sampledata.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qd::lhatest {

using test::Capture;
using test::Exists;
using test::Quote;
using test::RandomBytes;
using test::ReadFile;
using test::Shell;
using test::VariedText;
using test::WriteFile;

// Builds numbered lines that differ only in their number, so the text packs well yet is never one
// plain run; the same count always gives the same bytes, which lets a test rebuild the expected
// contents, as Text(150) does.
inline std::string Text(size_t lines) {
    std::string s;
    for (size_t i = 0; i < lines; ++i) {
        s += "line " + std::to_string(i) + " of a text that repeats itself with small changes\n";
    }
    return s;
}

// Number of entries `lhasa l` lists (lines between the two dashed rules).
inline int LhasaCount(const std::string& archive) {
    // Counts only the lines between the first and second dashed rule; lines after the second rule
    // are not counted, and fewer than two rules gives -1 so that a failed or odd listing is not
    // read as an entry count.
    std::istringstream in(Capture("lhasa l " + Quote(archive)));
    std::string line;
    int rules = 0, count = 0;
    while (std::getline(in, line)) {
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

// A scratch folder; path() is its name.
class TempDir : public test::TempDir {
public:
    // Gives the base class's Path() under the lower-case name the tests use.
    const std::string& path() const { return Path(); }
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

    // The library is loaded on the first call only; every later call gets the same Api, also one
    // whose load failed, so fixtures test handle in SetUp before they call any entry.
    static Api& Get() {
        static Api api = Load();
        return api;
    }

private:
    // A name the library does not export leaves its member null, since dlsym returns null for it.
    template <typename F> static void Bind(void* h, F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(h, name));
    }
    static Api Load() {
        Api a;
        // RTLD_NOW resolves every symbol at load time, so a library with unresolved dependencies
        // fails here and dlerror then tells why; on failure every entry stays null.
        a.handle = dlopen(QD_BIN_DIR "/libunlha32.so", RTLD_NOW | RTLD_LOCAL);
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
    // The zeroed 64 KiB buffer is the output area of the command; its size is passed so the
    // library knows how much it may fill.
    std::vector<char> buf(65536, '\0');
    int rc = Api::Get().Unlha(nullptr, line.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    // The output is taken up to the first NUL byte in the buffer.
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
    // An archive that cannot be opened gives an empty list, the same as one with no entries.
    HARC h = api.OpenArchive(nullptr, archive.c_str(), 0);
    if (h == nullptr) {
        return out;
    }
    UNLHA_INDIVIDUALINFO info;
    // Each entry is read while the call returns 0; any other value ends the list. The one info
    // buffer is refilled each round, and each entry keeps its own copy of it.
    for (int rc = api.FindFirst(h, wild, &info); rc == 0; rc = api.FindNext(h, &info)) {
        out.push_back({info.szFileName, info.szMode, info});
    }
    api.CloseArchive(h);
    return out;
}

// The bytes of a string as the codec's input.
class StringSource : public qd::lha::ByteSource {
public:
    explicit StringSource(std::string s) : s_(std::move(s)) {}
    size_t Read(uint8_t* buf, size_t n) override {
        // A request past the end is cut to what is left, so at the end Read returns 0, which the
        // codec takes as the end of its input.
        n = std::min(n, s_.size() - pos_);
        std::memcpy(buf, s_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string s_;
    size_t pos_ = 0;
};

} // namespace qd::lhatest
