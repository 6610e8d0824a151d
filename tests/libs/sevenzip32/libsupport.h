// Helpers of the 7-Zip, CAB and RAR library tests: the library loaded from the bin
// folder with dlopen, scratch folders, files, and shell commands whose output is kept
// (a tool's own summary lines never reach the test log unless a check fails).
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "archiver/archiver_test_support.h"
#include "platform/arcinterface.h"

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

// Scratch folders, files, sample data and shell commands are the archiver tests' own.
using arctest::Flipped;
using arctest::Q;
using arctest::Quote;
using arctest::ReadFile;
using arctest::Sample;
using arctest::Shell;
using arctest::TempDir;
using arctest::WriteFile;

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

// The common entries of an archiver library under its prefix ("Cab" gives "Cab",
// "CabCheckArchive", "CabOpenArchive", ...) and the helpers the tests use on them.
struct LibraryApi {
    LibraryApi(const std::string& file, const std::string& prefix) : lib(file), prefix(prefix) {}

    template <typename F> F Entry(const char* name) const { return lib.Get<F>(prefix + name); }

    Library lib;
    std::string prefix;
    int (*Command)(HWND, const char*, char*,
                   DWORD) = Entry<int (*)(HWND, const char*, char*, DWORD)>("");
    BOOL (*Check)(const char*, int) = Entry<BOOL (*)(const char*, int)>("CheckArchive");
    HANDLE(*Open)
    (HWND, const char*, DWORD) = Entry<HANDLE (*)(HWND, const char*, DWORD)>("OpenArchive");
    int (*Close)(HANDLE) = Entry<int (*)(HANDLE)>("CloseArchive");
    int (*First)(HANDLE, const char*, ARC_INDIVIDUALINFO*) =
        Entry<int (*)(HANDLE, const char*, ARC_INDIVIDUALINFO*)>("FindFirst");
    int (*Next)(HANDLE,
                ARC_INDIVIDUALINFO*) = Entry<int (*)(HANDLE, ARC_INDIVIDUALINFO*)>("FindNext");
    BOOL(*SetOwner)
    (HWND, ARC_ARCHIVERPROC) = Entry<BOOL (*)(HWND, ARC_ARCHIVERPROC)>("SetOwnerWindowEx");
    BOOL (*KillOwner)(HWND) = Entry<BOOL (*)(HWND)>("KillOwnerWindowEx");

    // The command entry with an 8 KB buffer; its messages into out when asked for.
    int Run(const std::string& line, std::string* out = nullptr) {
        char buf[8192] = {};
        const int rc = Command(nullptr, line.c_str(), buf, sizeof buf);
        if (out)
            *out = buf;
        return rc;
    }
    // The archive's entry names, sorted.
    std::vector<std::string> Names(const std::string& archive) {
        auto names = ListNames(Open, First, Next, Close, archive);
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A test on a scratch folder holding in/a.txt, in/sub/b.bin and an empty in/empty.txt,
// with the library's entries in `api`.
template <typename Api> class SampleTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(tmp / "in/a.txt", Sample());
        WriteFile(tmp / "in/sub/b.bin", Sample(3).substr(0, 5000));
        WriteFile(tmp / "in/empty.txt", "");
    }
    // A name in the scratch folder, in double quotes.
    std::string Q(const std::string& name) const { return "\"" + (tmp / name) + "\""; }

    Api api;
    TempDir tmp;
};

} // namespace qd::libtest
