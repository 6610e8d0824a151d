// Names in Japanese, Latin and Greek letters between our libraries and peer tools: the
// archives our libraries pack are extracted by lhasa, unzip, bsdtar, 7z and cabextract to
// the same files under the same names, and the ZIP and CAB archives that zip, 7z, bsdtar and
// gcab pack are listed and extracted by our libraries so.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "../sevenzip32/libsupport.h"
#include "support/files.h"

namespace qd::libtest {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> kFiles = {
    {"表示 ÜÖÄ/一覧表 äöü.txt", "japanese and latin\n"},
    {"Ελληνικά/αβγ έ.txt", "greek\n"},
    {"能ソ十申予構噂貼暴欺.txt", "top\n"},
};

// The files' paths, or their top folders and files (`tops`), as words of a command line.
std::string Words(bool tops) {
    std::string words;
    for (const auto& [name, data] : kFiles) {
        const std::string word = tops ? name.substr(0, name.find('/')) : name;
        words += " " + Q(word);
    }
    return words;
}

// A library loaded once for the whole run (one that registers types with GLib cannot be
// loaded a second time).
const Library& Loaded(const std::string& file) {
    static std::map<std::string, std::unique_ptr<Library>> loaded;
    auto& lib = loaded[file];
    if (!lib)
        lib = std::make_unique<Library>(file);
    return *lib;
}

int RunCommand(const std::string& file, const std::string& prefix, const std::string& line,
               std::string& out) {
    char buf[8192] = {};
    const int rc = Loaded(file).Get<int (*)(HWND, const char*, char*, DWORD)>(prefix)(
        nullptr, line.c_str(), buf, sizeof buf);
    out = buf;
    return rc;
}

// The reading entries of a library, kept for the whole run as the library is.
LibraryApi& Reader(const std::string& file, const std::string& prefix) {
    static std::map<std::string, std::unique_ptr<LibraryApi>> apis;
    Loaded(file);
    auto& api = apis[file];
    if (!api)
        api = std::make_unique<LibraryApi>(file, prefix);
    return *api;
}

struct Ours {
    const char* ext;
    const char* library;
    const char* prefix;
    // The pack line: archive, the folder the names are relative to (with '/').
    std::string (*line)(const std::string& archive, const std::string& base);
    // Peer commands extracting %A (the archive) into %D (an empty folder).
    std::vector<const char*> peers;
};

std::string Fill(std::string command, const std::string& archive, const std::string& dir) {
    for (const auto& [key, value] : {std::pair{"%A", archive}, std::pair{"%D", dir}})
        for (size_t at; (at = command.find(key)) != std::string::npos;)
            command.replace(at, 2, Quote(value));
    return command;
}

const char* const kLhasa = "cd %D && lhasa xq %A";
const char* const kBsdtar = "bsdtar -xf %A -C %D";
const char* const k7z = "7z x -bd -o%D %A";

const Ours kOurs[] = {
    {".lzh",
     "libunlha32.so",
     "Unlha",
     [](const std::string& a, const std::string& b) {
         return "a -r1 " + Q(a) + " " + Q(b) + Words(true);
     },
     {kLhasa, kBsdtar, k7z}},
    {".zip",
     "libzip32j.so",
     "Zip",
     [](const std::string& a, const std::string& b) {
         return " -D  " + Q(a) + " " + Q(b) + Words(false);
     },
     {"unzip -q %A -d %D", kBsdtar, k7z}},
    {".tgz",
     "libtar32.so",
     "Tar",
     [](const std::string& a, const std::string& b) {
         return "c -z -f " + Q(a) + " -o " + Q(b) + Words(false);
     },
     {kBsdtar}},
    {".7z",
     "lib7-zip32.so",
     "SevenZip",
     [](const std::string& a, const std::string& b) {
         return "u -ms=off \"-o" + b + "\" " + Q(a) + Words(false);
     },
     {k7z, kBsdtar}},
    {".cab",
     "libcab32.so",
     "Cab",
     [](const std::string& a, const std::string& b) {
         return "-a  " + Q(a) + " " + Q(b) + Words(false);
     },
     {"cabextract -q -d %D %A", kBsdtar, k7z}},
};

TEST(NamesWithPeers, PeersExtractWhatOurLibrariesPack) {
    TempDir tmp;
    for (const auto& [name, data] : kFiles)
        WriteFile(tmp / ("in/" + name), data);
    for (const Ours& o : kOurs) {
        const std::string archive = tmp / (std::string("ours") + o.ext);
        std::string out;
        ASSERT_EQ(RunCommand(o.library, o.prefix, o.line(archive, tmp / "in/"), out), 0)
            << o.ext << ": " << out;
        for (size_t k = 0; k < o.peers.size(); ++k) {
            const char* peer = o.peers[k];
            const std::string dir = tmp / (std::string("peer") + o.ext + std::to_string(k));
            fs::create_directories(dir);
            const std::string command = Fill(peer, archive, dir);
            std::string log;
            ASSERT_EQ(Shell(command, log), 0) << command << "\n" << log;
            EXPECT_EQ(test::FilesBelow(dir), kFiles) << command;
        }
    }
}

TEST(NamesWithPeers, OurLibrariesReadWhatPeersPack) {
    TempDir tmp;
    for (const auto& [name, data] : kFiles)
        WriteFile(tmp / ("in/" + name), data);
    const struct {
        const char* archive;
        const char* command; // run in the folder of the files, %A the archive, %F the files
        const char* library;
        const char* prefix;
    } peers[] = {
        {"zip.zip", "zip -q %A %F", "libunzip32.so", "UnZip"},
        {"7z.zip", "7z a -bd -tzip %A %F", "libunzip32.so", "UnZip"},
        {"bsdtar.zip", "bsdtar --format zip -cf %A %F", "libunzip32.so", "UnZip"},
        {"gcab.cab", "gcab -c %A %F", "libcab32.so", "Cab"},
    };
    std::vector<std::string> names;
    for (const auto& [name, data] : kFiles)
        names.push_back(name);
    for (const auto& p : peers) {
        const std::string archive = tmp / p.archive;
        std::string command = Fill(p.command, archive, "");
        command.replace(command.find("%F"), 2, Words(false));
        std::string log;
        ASSERT_EQ(Shell("cd " + Quote(tmp / "in") + " && " + command, log), 0) << command << log;
        LibraryApi& api = Reader(p.library, p.prefix);
        EXPECT_EQ(api.Names(archive), names) << p.archive;
        const std::string dir = tmp / (std::string("ours-") + p.archive);
        ASSERT_EQ(api.Run("-x " + Q(archive) + " " + Q(dir + "/"), &log), 0) << log;
        EXPECT_EQ(test::FilesBelow(dir), kFiles) << p.archive;
    }
}

} // namespace
} // namespace qd::libtest
