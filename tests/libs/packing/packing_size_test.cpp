// A file that grows or shrinks while a library packs it: the header already holds the
// size taken before reading, so the entry would be cut short or padded. Every library
// that packs fails instead, with its "file to pack cannot be read" code, and makes no
// archive. The file is changed for real, from the progress procedure, once the library
// reports that it begins the file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/arcinterface.h"
#include "support/files.h"

namespace qd {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

enum class Change { None, Grow, Shrink };

struct Case {
    const char* name;
    const char* library;
    const char* prefix;
    const char* archive;
    // The packing line: %1$s the archive, %2$s the folder of the file, %3$s its name.
    const char* line;
    Change change;
    const char* ownerLibrary = nullptr; // where the progress procedure is set, when not
    const char* ownerPrefix = nullptr;  // in the library itself
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The file the progress procedure changes, and how; it acts once, on the first report
// that a file begins.
std::string g_file;
Change g_change = Change::None;
bool g_changed = false;

BOOL OnProgress(HWND, UINT, UINT state, void*) {
    if (state != ARC_STATE_BEGIN || g_changed || g_change == Change::None)
        return TRUE;
    g_changed = true;
    if (g_change == Change::Grow) {
        std::ofstream(g_file, std::ios::binary | std::ios::app) << std::string(4096, 'g');
    } else {
        std::filesystem::resize_file(g_file, std::filesystem::file_size(g_file) / 2);
    }
    return TRUE;
}

// A library from the bin folder, loaded once and kept for the whole run (libgcab's
// types do not survive being unloaded and loaded again).
class Library {
public:
    explicit Library(const std::string& file) {
        static std::map<std::string, void*> loaded;
        void*& handle = loaded[file];
        if (!handle)
            handle = dlopen((std::string(QD_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(dlerror());
        handle_ = handle;
    }
    template <typename F> F Entry(const std::string& name) {
        void* p = dlsym(handle_, name.c_str());
        if (!p)
            throw std::runtime_error("missing export " + name);
        return reinterpret_cast<F>(p);
    }

private:
    void* handle_;
};

// Runs the line with the progress procedure set on the owner library (the ZIP library
// reports to the window registered with the UNZIP library); the result and the text.
int RunPacking(const Case& c, const std::string& line, std::string& out) {
    Library owner(c.ownerLibrary ? c.ownerLibrary : c.library);
    Library lib(c.library);
    const std::string ownerPrefix = c.ownerPrefix ? c.ownerPrefix : c.prefix;
    auto command = lib.Entry<int (*)(HWND, const char*, char*, DWORD)>(c.prefix);
    auto setOwner = owner.Entry<BOOL (*)(HWND, ARC_ARCHIVERPROC)>(ownerPrefix + "SetOwnerWindowEx");
    auto killOwner = owner.Entry<BOOL (*)(HWND)>(ownerPrefix + "KillOwnerWindowEx");
    const HWND wnd = reinterpret_cast<HWND>(0x51);
    if (!setOwner(wnd, &OnProgress))
        throw std::runtime_error("the progress procedure was refused");
    std::string buf(8192, '\0');
    const int rc = command(nullptr, line.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    killOwner(wnd);
    out = buf.c_str();
    return rc;
}

// Text that every family compresses, large enough to be read in several pieces.
std::string Sample() {
    std::mt19937 gen(7);
    std::string text;
    while (text.size() < (1u << 20))
        text += std::to_string(gen() % 1000) + (gen() % 7 ? " " : "\n");
    return text;
}

class PackingSize : public ::testing::TestWithParam<Case> {};

TEST_P(PackingSize, AFileThatChangesSizeFailsThePack) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string name = "data.txt";
    const std::string bytes = Sample();
    WriteFile(dir / name, bytes);
    const std::string archive = dir / c.archive;
    char line[4096];
    std::snprintf(line, sizeof line, c.line, archive.c_str(), dir.Path().c_str(), name.c_str());

    g_file = dir / name;
    g_change = c.change;
    g_changed = false;
    std::string out;
    const int rc = RunPacking(c, line, out);
    if (c.change == Change::None) {
        EXPECT_EQ(rc, 0) << out;
        EXPECT_TRUE(std::filesystem::exists(archive));
        return;
    }
    ASSERT_TRUE(g_changed) << "the library reported no file beginning";
    EXPECT_EQ(rc, ARC_ERROR_FILE_OPEN) << out;
    EXPECT_NE(out.find(c.change == Change::Grow ? "grew" : "shrank"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(archive)) << "no archive with a cut entry";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

// Each family unchanged, grown and shrunk.
std::vector<Case> Cases() {
    const Case families[] = {
        {"Lha", "libunlha32.so", "Unlha", "a.lzh", "u \"%1$s\" \"%2$s/%3$s\"", Change::None},
        {"Zip", "libzip32j.so", "Zip", "a.zip", " -D  \"%1$s\" \"%2$s/%3$s\"", Change::None,
         "libunzip32.so", "UnZip"},
        {"Tar", "libtar32.so", "Tar", "a.tar", "c -f \"%1$s\" \"%2$s/%3$s\"", Change::None},
        {"Tgz", "libtar32.so", "Tar", "a.tgz", "c -z6 -f \"%1$s\" \"%2$s/%3$s\"", Change::None},
        {"SevenZip", "lib7-zip32.so", "SevenZip", "a.7z", "u \"%1$s\" \"%2$s/%3$s\"", Change::None},
        {"Cab", "libcab32.so", "Cab", "a.cab", "-a  \"%1$s\" \"%2$s/\" %3$s", Change::None},
    };
    static std::vector<std::string> names;
    std::vector<Case> cases;
    for (const Case& f : families) {
        for (const auto& [change, suffix] : {std::pair{Change::None, "Unchanged"},
                                             {Change::Grow, "Grows"},
                                             {Change::Shrink, "Shrinks"}}) {
            Case c = f;
            c.change = change;
            names.push_back(std::string(f.name) + suffix);
            cases.push_back(c);
        }
    }
    for (size_t i = 0; i < cases.size(); ++i)
        cases[i].name = names[i].c_str();
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Families, PackingSize, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qd
