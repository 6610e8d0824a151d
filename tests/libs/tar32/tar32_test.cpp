// libtar32.so through its exported entries: tar, tar.gz and tar.bz2 archives it makes are
// read by tar and bsdtar, archives tar makes are read by it, the archive kinds are told
// apart, and hostile or damaged archives are refused without harm.
#include <gtest/gtest.h>

#include <filesystem>

#include "../zip32j/libs.h"
#include "archiver/archiver_test_support.h"
#include "tar32.h"

namespace qd::arctest {
namespace {

namespace fs = std::filesystem;

// Exercises libtar32.so only through its exported entries, loaded once by TarLib into a
// function-local static that every test shares. A parameterized suite creates an archive of each
// kind by passing a switch to Run. It then has tar and bsdtar list the archive, checks the
// detected type, the full CRC check and the stored names, and extracts both to a folder and to
// memory. The remaining tests cover compression levels, type detection of non-tar files, create
// errors, cancelling through an owner window set with SetOwner and released with KillOwner, a
// hostile archive built by Python, and damaged gzip archives.
const Lib& TarLib() {
    static Lib lib("libtar32.so", "Tar", true);
    return lib;
}

// The entry is looked up only on the first call and the pointer is reused afterwards; a path that
// does not exist yields TAR_ARCHIVETYPE_ERROR rather than a crash.
int ArchiveType(const std::string& path) {
    static auto fn = Entry<TypeFn>(TarLib().handle, "TarGetArchiveType");
    return fn(path.c_str());
}

// sw is spliced into the create command as it stands, type is what ArchiveType must report, and
// list is a printf format whose %s receives the quoted archive path.
struct Kind {
    const char* name;
    const char* sw;
    int type;
    const char* list; // tar command listing %s
};

// Makes gtest show a failing parameter by its name instead of dumping the struct's raw bytes.
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

class TarKinds : public ::testing::TestWithParam<Kind> {};

TEST_P(TarKinds, CreatesWhatTarReadsAndReadsItBack) {
    const Kind& k = GetParam();
    TempDir dir;
    const std::string bytes = Sample(80);
    WriteFile(dir / "in/sub/data.bin", bytes);
    WriteFile(dir / "in/top.txt", "top");
    fs::create_symlink("top.txt", dir / "in/link");
    const std::string arc = dir / "a.arc";
    // Inputs are named relative to the -o folder, so the stored names carry no leading path, as
    // the Names check below expects.
    auto r = TarLib().Run(std::string("c --check-all-path=1 --use-directory=1 ") + k.sw + "  -f " +
                          Q(arc) + " -o " + Q(dir / "in/") + " " + Q("sub") + " " + Q("top.txt") +
                          " " + Q("link") + " ");
    ASSERT_EQ(r.rc, 0) << r.output;
    std::string log;
    char cmd[1024];
    // The 1024-byte buffer is ample because the format is short and the path is a temporary one;
    // snprintf truncates rather than overflowing.
    std::snprintf(cmd, sizeof cmd, k.list, Quote(arc).c_str());
    ASSERT_EQ(Shell(cmd, log), 0) << log;
    EXPECT_NE(log.find("sub/data.bin"), std::string::npos) << log;
    ASSERT_EQ(Shell("bsdtar tf " + Quote(arc), log), 0) << log;
    EXPECT_EQ(ArchiveType(arc), k.type);
    EXPECT_TRUE(TarLib().Check(arc.c_str(), ARC_CHECK_FULLCRC));
    // The order matters: the folder comes before its file, and the rest follow the command line,
    // with link kept as a symlink and not followed.
    EXPECT_EQ(TarLib().Names(arc),
              (std::vector<std::string>{"sub", "sub/data.bin", "top.txt", "link"}));

    r = TarLib().Run("x  -f " + Q(arc) + " -o " + Q(dir / "out/"));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "out/sub/data.bin"), bytes);
    EXPECT_EQ(fs::read_symlink(dir / "out/link"), "top.txt");
    // The buffer is exactly the file's size, so a byte too many or too few shows up in the
    // comparison below.
    std::vector<BYTE> buf(bytes.size());
    DWORD written = 0;
    EXPECT_EQ(TarLib().ExtractMem(nullptr, (" -f " + Q(arc) + " " + Q("sub/data.bin")).c_str(),
                                  buf.data(), static_cast<DWORD>(buf.size()), nullptr, nullptr,
                                  &written),
              0);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), bytes);
}

// The tgz9 and bz2_1 kinds check that a level digit after the switch is accepted and still gives
// the same archive type.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TarKinds,
    ::testing::Values(Kind{"tar", "", TAR_ARCHIVETYPE_TAR, "tar tvf %s"},
                      Kind{"tgz", "-z", TAR_ARCHIVETYPE_TARGZ, "tar tzvf %s"},
                      Kind{"tgz9", "-z9", TAR_ARCHIVETYPE_TARGZ, "tar tzvf %s"},
                      Kind{"bz2", "-B", TAR_ARCHIVETYPE_TARBZ2, "tar tjvf %s"},
                      Kind{"bz2_1", "-B1", TAR_ARCHIVETYPE_TARBZ2, "tar tjvf %s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tar32, LevelsChangeTheSize) {
    TempDir dir;
    std::string text;
    // i * 7919 % 10007 scatters the row numbers (for i = 1 it gives 7919, for i = 2 it gives
    // 5831), so level 9 has more to gain over level 1 than on plain repeats.
    for (int i = 0; i < 20000; ++i)
        text += "row " + std::to_string(i * 7919 % 10007) + " of the table\n";
    WriteFile(dir / "t.txt", text);
    ASSERT_EQ(TarLib().Run("c -z1 -f " + Q(dir / "1.tgz") + " " + Q(dir / "t.txt")).rc, 0);
    ASSERT_EQ(TarLib().Run("c -z9 -f " + Q(dir / "9.tgz") + " " + Q(dir / "t.txt")).rc, 0);
    EXPECT_LT(fs::file_size(dir / "9.tgz"), fs::file_size(dir / "1.tgz"));
    // 10 lies past the accepted range, and the whole command is refused as a bad command.
    EXPECT_EQ(TarLib().Run("c -z10 -f " + Q(dir / "x.tgz") + " " + Q(dir / "t.txt")).rc,
              ARC_ERROR_COMMAND_NAME);
}

TEST(Tar32, KindsOfOtherFiles) {
    TempDir dir;
    WriteFile(dir / "a.txt", "plain text");
    // gzip -k and bzip2 -k keep a.txt, and tar fed an empty list from /dev/null writes an archive
    // holding no entries, which must still count as TAR.
    ASSERT_EQ(Shell("cd " + Quote(dir.Path()) +
                    " && gzip -k a.txt && bzip2 -k a.txt && tar cf e.tar --files-from /dev/null"),
              0);
    EXPECT_EQ(ArchiveType(dir / "a.txt.gz"), TAR_ARCHIVETYPE_GZ);
    EXPECT_EQ(ArchiveType(dir / "a.txt.bz2"), TAR_ARCHIVETYPE_BZ2);
    EXPECT_EQ(ArchiveType(dir / "a.txt"), TAR_ARCHIVETYPE_NONE);
    EXPECT_EQ(ArchiveType(dir / "e.tar"), TAR_ARCHIVETYPE_TAR);
    EXPECT_EQ(ArchiveType(dir / "missing"), TAR_ARCHIVETYPE_ERROR);
    EXPECT_FALSE(TarLib().Check((dir / "a.txt").c_str(), 0));
}

TEST(Tar32, CreateErrorsLeaveNoArchive) {
    TempDir dir;
    auto r = TarLib().Run("c -z -f " + Q(dir / "n.tgz") + " " + Q(dir / "missing"));
    EXPECT_EQ(r.rc, ARC_ERROR_FILE_NOT_FOUND);
    EXPECT_NE(r.output.find("missing"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "n.tgz"));
    // Without -f the first name is taken as the archive, and the run fails with NOT_FILENAME.
    EXPECT_EQ(TarLib().Run("c  " + Q(dir / "missing")).rc, ARC_ERROR_NOT_FILENAME);
    EXPECT_EQ(TarLib().Run("q -f " + Q(dir / "n.tar")).rc, ARC_ERROR_COMMAND_NAME);
    EXPECT_EQ(TarLib().Run("c -f").rc, ARC_ERROR_COMMAND_NAME);
}

TEST(Tar32, CancelKeepsTheOldArchive) {
    TempDir dir;
    WriteFile(dir / "big.bin", Sample(4000));
    WriteFile(dir / "old.tgz", "the old archive");
    ProgressLog log;
    ASSERT_TRUE(TarLib().SetOwner(log.wnd, nullptr));
    // The cancelled run must leave the old archive's bytes untouched and only the two files in the
    // folder, so nothing temporary is left behind.
    log.stopAt = 2;
    auto r = TarLib().Run("c -z -f " + Q(dir / "old.tgz") + " " + Q(dir / "big.bin"));
    EXPECT_EQ(r.rc, ARC_ERROR_USER_CANCEL);
    EXPECT_EQ(ReadFile(dir / "old.tgz"), "the old archive");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
    // Clearing stopAt and the recorded states lets the second run finish, and its first and last
    // progress states can then be checked.
    log.stopAt = -1;
    log.states.clear();
    r = TarLib().Run("c -z -f " + Q(dir / "old.tgz") + " " + Q(dir / "big.bin"));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(log.states.front(), static_cast<WPARAM>(ARC_STATE_OPEN));
    EXPECT_EQ(log.states.back(), static_cast<WPARAM>(ARC_STATE_END));
    EXPECT_TRUE(TarLib().KillOwner(log.wnd));
}

// Each entry escapes the output folder by a different route: a parent path, an absolute name, a
// symlink to /tmp followed by a file written through it, a link two levels up, and a hard link to
// an escaped name. Only inside and fine.txt should survive, and fine.txt comes last to prove that
// extraction carries on past refused entries.
void MakeHostileTar(const std::string& path) {
    const std::string script =
        "import tarfile,io,sys\n"
        "t=tarfile.open(sys.argv[1],'w')\n"
        "def add(name,data=b'x',kind=tarfile.REGTYPE,link=''):\n"
        "  i=tarfile.TarInfo(name); i.type=kind; i.linkname=link; i.size=len(data) if "
        "kind==tarfile.REGTYPE else 0\n"
        "  t.addfile(i,io.BytesIO(data) if kind==tarfile.REGTYPE else None)\n"
        "add('../escape.txt')\n"
        "add('/abs.txt')\n"
        "add('out', kind=tarfile.SYMTYPE, link='/tmp')\n"
        "add('out/through.txt')\n"
        "add('up', kind=tarfile.SYMTYPE, link='../..')\n"
        "add('hard', kind=tarfile.LNKTYPE, link='../escape.txt')\n"
        "add('d', kind=tarfile.DIRTYPE)\n"
        "add('inside', kind=tarfile.SYMTYPE, link='d/../fine.txt')\n"
        // Refused: "e" is not a folder yet, and a later link "e" would move what ".." means.
        "add('later', kind=tarfile.SYMTYPE, link='e/../fine.txt')\n"
        "add('fine.txt', b'fine')\n"
        "t.close()\n";
    std::string out;
    ASSERT_EQ(RunPython(script, path + ".py", path, out), 0) << out;
}

TEST(Tar32, RefusesNamesAndLinksLeavingTheFolder) {
    TempDir dir;
    const std::string arc = dir / "evil.tar";
    MakeHostileTar(arc);
    // Extracting into x/y means ../escape.txt would land in x/, which the checks below inspect.
    auto r = TarLib().Run("x -f " + Q(arc) + " -o " + Q(dir / "x/y/"));
    // Refused entries are skipped one by one; the run still reports UNSAFE_NAME while the safe
    // entries are written.
    EXPECT_EQ(r.rc, ARC_ERROR_UNSAFE_NAME) << r.output;
    EXPECT_EQ(ReadFile(dir / "x/y/fine.txt"), "fine");
    EXPECT_EQ(fs::read_symlink(dir / "x/y/inside"), "d/../fine.txt");
    EXPECT_FALSE(fs::is_symlink(dir / "x/y/later"));
    EXPECT_FALSE(fs::exists(dir / "x/escape.txt"));
    EXPECT_FALSE(fs::is_symlink(dir / "x/y/out"));
    EXPECT_FALSE(fs::is_symlink(dir / "x/y/up"));
    EXPECT_FALSE(fs::exists(dir / "x/y/hard"));
    EXPECT_FALSE(fs::exists("/tmp/through.txt"));
}

TEST(Tar32, DamagedArchivesFailWithoutHarm) {
    TempDir dir;
    WriteFile(dir / "d.bin", Sample(60));
    ASSERT_EQ(Shell("cd " + Quote(dir.Path()) + " && tar czf good.tgz d.bin"), 0);
    const std::string good = ReadFile(dir / "good.tgz");
    // The damaged copies are: cut in half, cut to 12 bytes (barely past the gzip header), and one
    // with every 61st byte from offset 20 XORed with 0x33.
    std::vector<std::string> bad = {good.substr(0, good.size() / 2), good.substr(0, 12)};
    std::string flipped = good;
    for (size_t i = 20; i < flipped.size(); i += 61)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x33);
    bad.push_back(flipped);
    for (size_t k = 0; k < bad.size(); ++k) {
        const std::string arc = dir / ("bad" + std::to_string(k) + ".tgz");
        WriteFile(arc, bad[k]);
        // All three runs extract into the same o/ folder, so the check after the loop covers every
        // one of them.
        EXPECT_NE(TarLib().Run("x -f " + Q(arc) + " -o " + Q(dir / "o/")).rc, 0) << k;
        EXPECT_FALSE(TarLib().Check(arc.c_str(), ARC_CHECK_FULLCRC)) << k;
        EXPECT_NE(TarLib().Run("t -f " + Q(arc)).rc, 0) << k;
    }
    // A file cut short is never left half-written.
    EXPECT_FALSE(fs::exists(dir / "o/d.bin"));
}

} // namespace
} // namespace qd::arctest
