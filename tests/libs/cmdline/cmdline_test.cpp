// What the ZIP, TAR, 7-Zip, CAB and RAR libraries read from their command lines: quoted
// names stay names whatever they look like (a leading '-' or '@', a trailing backslash),
// an existing name is packed exactly (case twins and '*', '?', '[' in it included), and
// every switch is acted on or refused with the common error code. Archives are listed
// with unzip, bsdtar, 7z and cabextract.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "../sevenzip32/libsupport.h"
#include "listing.h"

namespace qd::libtest {
namespace {

// The command entry of one library, loaded once for the whole run (a library that
// registers types with GLib cannot be loaded a second time).
class Entry {
public:
    Entry(const char* file, const std::string& prefix) {
        static std::map<std::string, std::unique_ptr<Library>> loaded;
        auto& lib = loaded[file];
        if (!lib)
            lib = std::make_unique<Library>(file);
        command_ = lib->Get<int (*)(HWND, const char*, char*, DWORD)>(prefix);
    }
    int Run(const std::string& line, std::string* out = nullptr) const {
        char buf[8192] = {};
        const int rc = command_(nullptr, line.c_str(), buf, sizeof buf);
        if (out)
            *out = buf;
        return rc;
    }

private:
    int (*command_)(HWND, const char*, char*, DWORD);
};

// The ZIP driver's file-name filter: a leading '-' and every '[' are escaped, '\' is '/'.
std::string ZipEscaped(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        if (i == 0 && name[i] == '-')
            out += "[-]";
        else if (name[i] == '[')
            out += "[[]";
        else
            out += name[i] == '\\' ? '/' : name[i];
    }
    return out;
}

// One packing library: how its driver writes a pack line and which peer tool lists it.
struct Family {
    const char* name;
    const char* file;
    const char* prefix;
    // archive, base folder (with '/'), names already written as the driver writes them
    std::function<std::string(const std::string&, const std::string&, const std::string&)> line;
    std::function<Names(const std::string&)> list;
    std::function<std::string(const std::string&)> escape;
};

const std::vector<Family>& Families() {
    static const std::vector<Family> families = {
        {"zip", "libzip32j.so", "Zip",
         [](const std::string& a, const std::string& b, const std::string& n) {
             return " -D  " + Q(a) + " " + Q(b) + n + " ";
         },
         UnzipNames, ZipEscaped},
        {"tar", "libtar32.so", "Tar",
         [](const std::string& a, const std::string& b, const std::string& n) {
             return "c --check-all-path=1 --use-directory=1  -f " + Q(a) + " -o " + Q(b) + n + " ";
         },
         BsdtarNames, [](const std::string& s) { return s; }},
        {"7z", "lib7-zip32.so", "SevenZip",
         [](const std::string& a, const std::string& b, const std::string& n) {
             return "u -ms=off " + Q("-o" + b) + "  " + Q(a) + n + " ";
         },
         SevenZipNames, [](const std::string& s) { return s; }},
        {"cab", "libcab32.so", "Cab",
         [](const std::string& a, const std::string& b, const std::string& n) {
             return "-a  " + Q(a) + " " + Q(b) + n + " ";
         },
         CabextractNames, [](const std::string& s) { return s; }},
    };
    return families;
}

class LibraryNames : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "in");
        // Every name below has a neighbour that a wildcard or a case-blind match of it
        // would also take; "list" is what "@list" would read as a response file.
        for (const char* name : {"Report.txt", "REPORT.txt", "a*b.txt", "aXb.txt", "q?.txt",
                                 "qq.txt", "[x].txt", "x.txt", "-r", "-x!q", "@list"})
            WriteFile(dir / (std::string("in/") + name), name);
        WriteFile(dir / "in/list", "\"x.txt\"\r\n");
    }
    std::string Pack(const std::string& archive, const std::vector<std::string>& names, int& rc) {
        const Family& f = GetParam();
        std::string written;
        for (const std::string& n : names)
            written += " " + Q(f.escape(n));
        const std::string line = f.line(archive, dir / "in/", written);
        std::string out;
        rc = Entry(f.file, f.prefix).Run(line, &out);
        return line + "\n" + out;
    }
    TempDir dir;
};

void PrintTo(const Family& f, std::ostream* os) {
    *os << f.name;
}

TEST_P(LibraryNames, QuotedNamesArePackedExactlyAsGiven) {
    const struct {
        std::vector<std::string> given;
        Names packed;
    } cases[] = {
        {{"Report.txt"}, {"Report.txt"}},
        {{"a*b.txt"}, {"a*b.txt"}},
        {{"q?.txt"}, {"q?.txt"}},
        {{"[x].txt"}, {"[x].txt"}},
        {{"-r"}, {"-r"}},
        {{"-x!q"}, {"-x!q"}},
        {{"@list"}, {"@list"}},
        // A pattern that names no file still matches, with case.
        {{"a?b.txt"}, {"a*b.txt", "aXb.txt"}},
        {{"Re*.txt"}, {"Report.txt"}},
        // A response file that is not also a file's name is read.
        {{"@" + dir / "in/list"}, {"x.txt"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string archive = dir / ("a" + std::to_string(n++) + "." + GetParam().name);
        int rc = -1;
        const std::string trace = Pack(archive, c.given, rc);
        ASSERT_EQ(rc, 0) << trace;
        EXPECT_EQ(GetParam().list(archive), c.packed) << trace;
    }
}

TEST_P(LibraryNames, AnArchiveNameEndingInABackslashKeepsTheNamesAfterIt) {
    // Split the old way, the backslash would keep the quotes open over the names.
    const std::string archive = dir / "odd name\\";
    int rc = -1;
    const std::string trace = Pack(archive, {"x.txt", "qq.txt"}, rc);
    ASSERT_EQ(rc, 0) << trace;
    EXPECT_EQ(GetParam().list(archive), (Names{"qq.txt", "x.txt"})) << trace;
}

INSTANTIATE_TEST_SUITE_P(Libraries, LibraryNames, ::testing::ValuesIn(Families()),
                         [](const auto& info) { return std::string(info.param.name) + "_"; });

// ---- switches: acted on, or refused with the common error code ----------------------

struct Refusal {
    const char* file;
    const char* prefix;
    std::string line; // %A stands for the archive, %D for the base folder
};

std::string Fill(std::string line, const std::string& archive, const std::string& base) {
    for (size_t at; (at = line.find("%A")) != std::string::npos;)
        line.replace(at, 2, archive);
    for (size_t at; (at = line.find("%D")) != std::string::npos;)
        line.replace(at, 2, base);
    return line;
}

TEST(LibrarySwitches, SwitchesThatAreNotActedOnAreRefused) {
    TempDir dir;
    WriteFile(dir / "in/x.txt", "x");
    WriteFile(dir / "file", "not a folder");
    const Refusal cases[] = {
        {"libzip32j.so", "Zip", " -v -D  \"%A\" \"%D\" \"x.txt\" "},
        {"libzip32j.so", "Zip", " -D -FF  \"%A\" \"%D\" \"x.txt\" "},
        {"libzip32j.so", "Zip", " -D -k  \"%A\" \"%D\" \"x.txt\" "},
        {"libzip32j.so", "Zip", " -D -J  \"%A\" \"%D\" \"x.txt\" "},
        {"libunzip32.so", "UnZip", "-x -a  \"%A\" \"%D\" "},
        {"libunzip32.so", "UnZip", "-t -o  \"%A\" "},
        {"libtar32.so", "Tar", "c -g --use-directory=1  -f \"%A\" -o \"%D\" \"x.txt\" "},
        {"libtar32.so", "Tar", "c --wildcards -f \"%A\" -o \"%D\" \"x.txt\" "},
        {"lib7-zip32.so", "SevenZip", "u -ms=off -mx9 \"-o%D\" \"%A\" \"x.txt\" "},
        {"lib7-zip32.so", "SevenZip", "u -ms=off -aot \"-o%D\" \"%A\" \"x.txt\" "},
        {"libcab32.so", "Cab", "-a -q  \"%A\" \"%D\" \"x.txt\" "},
        {"libcab32.so", "Cab", "-a -m  \"%A\" \"%D\" \"x.txt\" "},
        {"libunrar32.so", "Unrar", "-x -s  \"%A\" \"%D\" "},
        {"libunrar32.so", "Unrar", "-l -y  \"%A\" "},
        // A switch given with a verb it does nothing for.
        {"lib7-zip32.so", "SevenZip", "x -ms=off -r- \"%A\" "},
        {"lib7-zip32.so", "SevenZip", "d -ms=off -y \"%A\" \"x.txt\" "},
        {"lib7-zip32.so", "SevenZip", "u -ms=off -aoa \"-o%D\" \"%A\" \"x.txt\" "},
        {"lib7-zip32.so", "SevenZip", "l -ms=off -y \"%A\" "},
        {"libcab32.so", "Cab", "-a -o  \"%A\" \"%D\" \"x.txt\" "},
        {"libcab32.so", "Cab", "-x -r  \"%A\" \"%D\" "},
        {"libcab32.so", "Cab", "-l -j  \"%A\" "},
        {"libzip32j.so", "Zip", "-d -D -r  \"%A\" \"x.txt\" "},
        {"libzip32j.so", "Zip", "-d -D -9  \"%A\" \"x.txt\" "},
        {"libtar32.so", "Tar", "x -AH  -f \"%A\" -o \"%D\" "},
        {"libtar32.so", "Tar", "t -z  -f \"%A\" "},
    };
    for (const Refusal& c : cases) {
        const std::string archive = dir / "refused.arc";
        const std::string line = Fill(c.line, archive, dir / "in/");
        std::string out;
        EXPECT_EQ(Entry(c.file, c.prefix).Run(line, &out), ARC_ERROR_COMMAND_NAME) << line << "\n"
                                                                                   << out;
        EXPECT_NE(out.find("not supported"), std::string::npos) << line << "\n" << out;
        EXPECT_FALSE(std::filesystem::exists(archive)) << line;
    }
}

TEST(LibrarySwitches, WorkFoldersMustBeFoldersOnTheArchivesFileSystem) {
    TempDir dir;
    WriteFile(dir / "in/x.txt", "x");
    WriteFile(dir / "file", "not a folder");
    std::filesystem::create_directories(dir / "work");
    const struct {
        const char* file;
        const char* prefix;
        const char* line; // %W: the work folder
        std::function<Names(const std::string&)> list;
    } cases[] = {
        {"lib7-zip32.so", "SevenZip", "u -ms=off \"-w%W/\" \"-o%D\" \"%A\" \"x.txt\" ",
         SevenZipNames},
        {"libcab32.so", "Cab", "-a \"-h%W/\"  \"%A\" \"%D\" \"x.txt\" ", CabextractNames},
    };
    for (const auto& c : cases) {
        const std::string archive = dir / "w.arc";
        std::string line = Fill(c.line, archive, dir / "in/");
        const std::string refused = line;
        line.replace(line.find("%W"), 2, dir / "work");
        std::string out;
        ASSERT_EQ(Entry(c.file, c.prefix).Run(line, &out), 0) << line << "\n" << out;
        EXPECT_EQ(c.list(archive), (Names{"x.txt"})) << line;
        std::filesystem::remove(archive);
        std::string bad = refused;
        bad.replace(bad.find("%W"), 2, dir / "file");
        EXPECT_EQ(Entry(c.file, c.prefix).Run(bad, &out), ARC_ERROR_ARC_FILE_OPEN) << bad;
        EXPECT_FALSE(std::filesystem::exists(archive)) << bad;
    }
}

TEST(LibrarySwitches, ZipQuietAndArchiveTime) {
    TempDir dir;
    WriteFile(dir / "in/old.txt", "old");
    WriteFile(dir / "in/new.txt", "new");
    struct tm tm {};
    tm.tm_year = 105;
    tm.tm_mon = 4;
    tm.tm_mday = 5;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const time_t newest = mktime(&tm);
    const struct utimbuf oldTimes { newest - 86400, newest - 86400 }, newTimes{newest, newest};
    utime((dir / "in/old.txt").c_str(), &oldTimes);
    utime((dir / "in/new.txt").c_str(), &newTimes);
    Entry zip("libzip32j.so", "Zip");
    std::string out;
    // -q: no line per entry; -o: the archive takes its newest entry's time.
    const std::string archive = dir / "a.zip";
    ASSERT_EQ(zip.Run(" -D -q -o  " + Q(archive) + " " + Q(dir / "in/") + " \"*.txt\" ", &out), 0)
        << out;
    EXPECT_EQ(out.find("Added"), std::string::npos) << out;
    struct stat st {};
    ASSERT_EQ(stat(archive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, newest);
    EXPECT_EQ(UnzipNames(archive), (Names{"new.txt", "old.txt"}));
    // Without them the entries are reported and the archive has the time it was written.
    const std::string plain = dir / "b.zip";
    ASSERT_EQ(zip.Run(" -D  " + Q(plain) + " " + Q(dir / "in/") + " \"*.txt\" ", &out), 0) << out;
    EXPECT_NE(out.find("Added new.txt"), std::string::npos) << out;
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_GT(st.st_mtime, newest);
}

// On deletion -D keeps folder entries; without it a name can delete one.
TEST(LibrarySwitches, ZipDeleteKeepsFolderEntriesWithD) {
    TempDir dir;
    WriteFile(dir / "in/d/f.txt", "f");
    Entry zip("libzip32j.so", "Zip");
    const struct {
        const char* switches;
        int rc;
        Names left;
    } cases[] = {
        {"-D", ARC_ERROR_FILE_NOT_FOUND, {"d/", "d/f.txt"}},
        {"", 0, {"d/f.txt"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string archive = dir / ("z" + std::to_string(n++) + ".zip");
        std::string out;
        ASSERT_EQ(zip.Run(" -r  " + Q(archive) + " " + Q(dir / "in/") + " \"d\" ", &out), 0) << out;
        ASSERT_EQ(UnzipNames(archive), (Names{"d/", "d/f.txt"}));
        EXPECT_EQ(zip.Run(std::string("-d ") + c.switches + "  " + Q(archive) + " \"d\" ", &out),
                  c.rc)
            << c.switches << "\n"
            << out;
        EXPECT_EQ(UnzipNames(archive), c.left) << c.switches;
    }
}

TEST(LibrarySwitches, TarHiddenFilesAndMissingNames) {
    TempDir dir;
    WriteFile(dir / "in/d/.hidden", "h");
    WriteFile(dir / "in/d/seen.txt", "s");
    Entry tar("libtar32.so", "Tar");
    const struct {
        const char* switches;
        std::vector<std::string> names;
        int rc;
        Names packed;
    } cases[] = {
        {"-AH", {"d"}, 0, {"d/", "d/.hidden", "d/seen.txt"}},
        {"-I", {"d"}, 0, {"d/", "d/seen.txt"}},
        // Missing names fail the command unless the paths are not all to be checked.
        {"--check-all-path=1", {"d/seen.txt", "gone.txt"}, ARC_ERROR_FILE_NOT_FOUND, {}},
        {"--check-all-path=0", {"d/seen.txt", "gone.txt"}, 0, {"d/seen.txt"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string archive = dir / ("t" + std::to_string(n++) + ".tar");
        std::string line = std::string("c ") + c.switches + " --use-directory=1  -f " + Q(archive) +
                           " -o " + Q(dir / "in/");
        for (const std::string& name : c.names)
            line += " " + Q(name);
        std::string out;
        EXPECT_EQ(tar.Run(line + " ", &out), c.rc) << line << "\n" << out;
        if (c.rc == 0) {
            EXPECT_EQ(BsdtarNames(archive), c.packed) << line;
        }
    }
}

// On extraction -z and -B say what the archive is; an archive of another kind is refused.
TEST(LibrarySwitches, TarExtractionChecksTheCompressionNamed) {
    TempDir dir;
    WriteFile(dir / "in/x.txt", "x");
    Entry tar("libtar32.so", "Tar");
    std::string out;
    for (const char* kind : {"", "-z", "-B"}) {
        const std::string archive = dir / (std::string("a") + kind + ".arc");
        ASSERT_EQ(tar.Run(std::string("c ") + kind + " -f " + Q(archive) + " -o " + Q(dir / "in/") +
                              " \"x.txt\" ",
                          &out),
                  0)
            << out;
    }
    const struct {
        const char* archive;
        const char* sw;
        int rc;
    } cases[] = {
        {"a.arc", "", 0},
        {"a-z.arc", "-z", 0},
        {"a-B.arc", "-B", 0},
        {"a.arc", "-z", ARC_ERROR_NOT_ARC_FILE},
        {"a-z.arc", "-B", ARC_ERROR_NOT_ARC_FILE},
        {"a-B.arc", "-z", ARC_ERROR_NOT_ARC_FILE},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string to = dir / ("out" + std::to_string(n++));
        std::filesystem::create_directories(to);
        const std::string line =
            std::string("x ") + c.sw + " -f " + Q(dir / c.archive) + " -o " + Q(to + "/") + " ";
        EXPECT_EQ(tar.Run(line, &out), c.rc) << line << "\n" << out;
        EXPECT_EQ(std::filesystem::exists(to + "/x.txt"), c.rc == 0) << line;
    }
}

TEST(LibrarySwitches, SevenZipRecursionOff) {
    TempDir dir;
    WriteFile(dir / "in/d/sub/deep.txt", "deep");
    WriteFile(dir / "in/d/top.txt", "top");
    Entry sz("lib7-zip32.so", "SevenZip");
    const struct {
        const char* switches;
        const char* name;
        Names packed;
    } cases[] = {
        {"", "d", {"d", "d/sub", "d/sub/deep.txt", "d/top.txt"}},
        {"-r", "d", {"d", "d/sub", "d/sub/deep.txt", "d/top.txt"}},
        {"-r-", "d", {"d"}},
        {"", "*.txt", {"d/sub/deep.txt", "d/top.txt"}},
        {"-r-", "d/*.txt", {"d/top.txt"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string archive = dir / ("s" + std::to_string(n++) + ".7z");
        const std::string line = std::string("u -ms=off ") + c.switches + " " +
                                 Q("-o" + dir / "in/") + "  " + Q(archive) + " " + Q(c.name) + " ";
        std::string out;
        ASSERT_EQ(sz.Run(line, &out), 0) << line << "\n" << out;
        EXPECT_EQ(SevenZipNames(archive), c.packed) << line;
    }
}

} // namespace
} // namespace qd::libtest
