// The worker's job execution and stored settings, without a window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "smalldisk.h"
#include "support/files.h"
#include "support/sampledata.h"
#include "worker/job.h"
#include "worker/settings.h"

namespace qd {
namespace {

using test::BinarySample;
using test::Exists;
using test::ReadFile;
using test::SmallDisk;
using test::TempDir;
using test::WriteFile;

size_t EntryCount(const std::string& dir) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

// The description is one text to translate with the names as its values; the question
// holds the description as its value, translated with it.
TEST(WorkerJobDescription, NamesTheFileNamePartsOfEachKind) {
    struct Case {
        int kind;
        const char* description;
        const char* pattern; // nullptr: no text to translate
        size_t names;
    } cases[] = {
        {jkCopy, "File Copy report.txt to copy.txt", "File Copy %1 to %2", 2},
        {jkCompress, "File Compres report.txt to copy.txt", "File Compres %1 to %2", 2},
        {jkDelete, "File Delete as report.txt", "File Delete as %1", 1},
        {jkNone, "", nullptr, 0},
    };
    for (const Case& c : cases) {
        TJobSpec job;
        job.Kind = c.kind;
        job.SourceFile = "/data/in/report.txt";
        job.DistFile = "/backup/copy.txt";
        const UiText description = JobDescription(job);
        EXPECT_EQ(description.Text(), c.description) << c.kind;
        EXPECT_EQ(description.IsValue(), c.pattern == nullptr) << c.kind;
        if (c.pattern != nullptr) {
            EXPECT_STREQ(description.Context(), "Job");
            EXPECT_EQ(description.Source(), c.pattern);
            ASSERT_EQ(description.Args().size(), c.names);
            EXPECT_EQ(description.Args()[0].Text(), "report.txt");
            for (const UiText& name : description.Args())
                EXPECT_TRUE(name.IsValue()) << "a file name is never translated";
        }
        const UiText question = JobQuestion(job);
        EXPECT_EQ(question.Text(), "May I do the " + std::string(c.description) + "?");
        EXPECT_EQ(question.Source(), "May I do the %1?");
        ASSERT_EQ(question.Args().size(), 1u);
        EXPECT_EQ(question.Args()[0].Source(), description.Source());
    }
}

TEST(WorkerCopyFileBytes, ReproducesEveryByteAndTheModificationTime) {
    TempDir dir;
    const std::string bytes = BinarySample();
    WriteFile(dir / "src.bin", bytes);
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src.bin").c_str(), times, 0), 0);

    ASSERT_TRUE(CopyFileBytes(dir / "src.bin", dir / "dst.bin"));
    EXPECT_EQ(ReadFile(dir / "dst.bin"), bytes);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "dst.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(EntryCount(dir.Path()), 2u) << "no temporary file stays behind";
}

TEST(WorkerCopyFileBytes, EmptySourceGivesEmptyDestination) {
    TempDir dir;
    WriteFile(dir / "empty", "");
    WriteFile(dir / "dst", "old content");
    ASSERT_TRUE(CopyFileBytes(dir / "empty", dir / "dst"));
    EXPECT_EQ(ReadFile(dir / "dst"), "");
}

TEST(WorkerCopyFileBytes, ReplacingKeepsTheDestinationsPermissions) {
    TempDir dir;
    WriteFile(dir / "src", "new");
    WriteFile(dir / "dst", "old");
    ::chmod((dir / "src").c_str(), 0644);
    ::chmod((dir / "dst").c_str(), 0600);
    ASSERT_TRUE(CopyFileBytes(dir / "src", dir / "dst"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(dir / "dst"), "new");
}

TEST(WorkerCopyFileBytes, WritesThroughASymbolicLinkDestination) {
    TempDir dir;
    WriteFile(dir / "src", "payload");
    WriteFile(dir / "target", "old");
    ASSERT_EQ(::symlink("target", (dir / "link").c_str()), 0);
    ASSERT_TRUE(CopyFileBytes(dir / "src", dir / "link"));
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "target"), "payload");
}

TEST(WorkerCopyFileBytes, FailsWithoutTouchingAnythingWhenTheFolderIsMissing) {
    TempDir dir;
    WriteFile(dir / "src", "payload");
    EXPECT_FALSE(CopyFileBytes(dir / "src", dir / "no/such/dst"));
    EXPECT_FALSE(CopyFileBytes(dir / "missing", dir / "dst"));
    EXPECT_FALSE(CopyFileBytes(dir.Path(), dir / "dst")) << "a folder is not a file";
    EXPECT_FALSE(Exists(dir / "dst"));
    EXPECT_EQ(ReadFile(dir / "src"), "payload");
}

// A write that fails half-way (here: the file-size limit) leaves the old destination
// whole and no temporary file.
TEST(WorkerCopyFileBytes, AFailedWriteLeavesTheOldDestinationWhole) {
    TempDir dir;
    WriteFile(dir / "src", std::string(256 * 1024, 'x'));
    WriteFile(dir / "dst", "the old destination");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(CopyFileBytes(dir / "src", dir / "dst") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the copy must report the failure";
    EXPECT_EQ(ReadFile(dir / "dst"), "the old destination");
    EXPECT_EQ(EntryCount(dir.Path()), 2u);
}

// One row: the job, the files before it, what the compressor does, and what must hold
// afterwards.
struct RunCase {
    const char* name;
    int kind;
    bool sourceExists;
    bool destExists;
    bool overWrite;
    bool sourDelete;
    int compressResult; // returned by the fake compressor
    bool compressMakes; // the fake compressor writes an archive (also when it fails)
    bool expected;
    bool sourceAfter;
    const char* destAfter; // nullptr: no destination file
    int compressCalls;
    bool sourceReadOnly = false; // the source has no write bit for its owner
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class RunJobTable : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunJobTable, GivesTheResultAndTheFiles) {
    const RunCase& c = GetParam();
    TempDir dir;
    TJobSpec job;
    job.Kind = c.kind;
    job.SourceFile = dir / "source.txt";
    job.DistFile = dir / "dest.out";
    job.OverWrite = c.overWrite;
    job.SourDelete = c.sourDelete;
    if (c.sourceExists)
        WriteFile(job.SourceFile, "source\rbytes\n");
    if (c.sourceReadOnly)
        ::chmod(job.SourceFile.c_str(), 0444);
    if (c.destExists)
        WriteFile(job.DistFile, "old dest");
    int calls = 0;
    auto compress = [&](const std::string& source, const std::string& archive, UiText&) {
        ++calls;
        EXPECT_EQ(source, job.SourceFile);
        // A fresh name with the destination's own file name, in a folder of its own
        // inside the destination's folder; the old destination is untouched meanwhile.
        const std::filesystem::path a(archive);
        EXPECT_EQ(a.filename(), "dest.out");
        EXPECT_EQ(a.parent_path().parent_path(), dir.Path());
        EXPECT_FALSE(Exists(archive));
        EXPECT_EQ(Exists(job.DistFile), c.destExists);
        if (c.compressMakes)
            WriteFile(archive, "archive");
        return c.compressResult;
    };
    UiText why;
    EXPECT_EQ(RunJob(job, compress, &why), c.expected);
    EXPECT_EQ(why.Empty(), c.expected) << why.Text();
    if (!c.expected) {
        EXPECT_STREQ(why.Context(), "Job") << "a reason to translate: " << why.Text();
    }
    EXPECT_EQ(Exists(job.SourceFile), c.sourceAfter);
    if (c.destAfter == nullptr)
        EXPECT_FALSE(Exists(job.DistFile));
    else
        EXPECT_EQ(ReadFile(job.DistFile), c.destAfter);
    EXPECT_EQ(calls, c.compressCalls);
    EXPECT_EQ(EntryCount(dir.Path()), size_t(c.sourceAfter) + (c.destAfter ? 1 : 0))
        << "no temporary file or folder is left";
}

const RunCase kRunCases[] = {
    // name, kind, src, dst, overWrite, sourDelete, cr, makes, result, srcAfter, dstAfter, calls
    {"CopyNewDeletesSource", jkCopy, true, false, false, true, 0, false, true, false,
     "source\rbytes\n", 0},
    {"CopyNewKeepsSource", jkCopy, true, false, true, false, 0, false, true, true,
     "source\rbytes\n", 0},
    {"CopyOverExistingAllowed", jkCopy, true, true, true, true, 0, false, true, false,
     "source\rbytes\n", 0},
    {"CopyOverExistingRefused", jkCopy, true, true, false, true, 0, false, false, true, "old dest",
     0},
    {"CopyMissingSource", jkCopy, false, true, true, true, 0, false, false, false, "old dest", 0},
    {"CompressMadeArchive", jkCompress, true, false, false, true, 0, true, true, false, "archive",
     1},
    {"CompressKeepsSourceUnticked", jkCompress, true, false, false, false, 0, true, true, true,
     "archive", 1},
    {"CompressReplacesAnOldArchive", jkCompress, true, true, false, true, 0, true, true, false,
     "archive", 1},
    {"CompressZeroWithoutArchive", jkCompress, true, false, true, true, 0, false, false, true,
     nullptr, 1},
    {"CompressZeroWithoutArchiveKeepsTheOld", jkCompress, true, true, true, true, 0, false, false,
     true, "old dest", 1},
    {"CompressUserCancel", jkCompress, true, false, true, true, 32800, false, false, true, nullptr,
     1},
    {"CompressFailingHalfWayKeepsTheOld", jkCompress, true, true, true, true, 0x8013, true, false,
     true, "old dest", 1},
    {"CompressMissingSource", jkCompress, false, false, true, true, 0, true, false, false, nullptr,
     0},
    {"DeleteExisting", jkDelete, true, true, true, false, 0, false, true, false, "old dest", 0},
    {"DeleteMissing", jkDelete, false, false, true, true, 0, false, false, false, nullptr, 0},
    {"NoneWithSource", jkNone, true, true, true, true, 0, false, true, true, "old dest", 0},
    {"NoneWithoutSource", jkNone, false, false, true, true, 0, false, false, false, nullptr, 0},
    // A read-only source is never deleted; the file is still copied or packed.
    {"DeleteReadOnly", jkDelete, true, false, true, false, 0, false, false, true, nullptr, 0, true},
    {"CopyReadOnlyWithSourceDelete", jkCopy, true, false, true, true, 0, false, false, true,
     "source\rbytes\n", 0, true},
    {"CopyReadOnlyKeptUnticked", jkCopy, true, false, true, false, 0, false, true, true,
     "source\rbytes\n", 0, true},
    {"CompressReadOnlyWithSourceDelete", jkCompress, true, true, true, true, 0, true, false, true,
     "archive", 1, true},
};

INSTANTIATE_TEST_SUITE_P(WorkerJobs, RunJobTable, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorkerRunJob, CompressErrorsReachTheCallerAndKeepTheSource) {
    TempDir dir;
    TJobSpec job;
    job.Kind = jkCompress;
    job.SourceFile = dir / "src";
    job.DistFile = dir / "a.lzh";
    WriteFile(job.SourceFile, "data");
    WriteFile(job.DistFile, "old archive");
    auto compress = [](const std::string&, const std::string& archive, UiText&) -> int {
        WriteFile(archive, "half an archive");
        throw std::runtime_error("no archiver");
    };
    EXPECT_THROW(RunJob(job, compress), std::runtime_error);
    EXPECT_EQ(ReadFile(job.SourceFile), "data");
    EXPECT_EQ(ReadFile(job.DistFile), "old archive");
    EXPECT_EQ(EntryCount(dir.Path()), 2u) << "the half-made archive is removed";
}

// Copying or compressing a file onto itself (or a hard link of it) would lose the only
// copy; such a job fails and leaves the file alone.
TEST(WorkerRunJob, AJobOntoTheSourceItselfFailsAndKeepsIt) {
    TempDir dir;
    WriteFile(dir / "f.lzh", "precious");
    ASSERT_EQ(::link((dir / "f.lzh").c_str(), (dir / "hard.lzh").c_str()), 0);
    for (int kind : {static_cast<int>(jkCopy), static_cast<int>(jkCompress)}) {
        for (const std::string& dest : {dir / "f.lzh", dir / "hard.lzh", dir / "./f.lzh"}) {
            TJobSpec job{kind, dir / "f.lzh", dest, true, true};
            int calls = 0;
            EXPECT_FALSE(RunJob(job,
                                [&](const std::string&, const std::string&, UiText&) {
                                    ++calls;
                                    return 0;
                                }))
                << kind << " " << dest;
            EXPECT_EQ(calls, 0);
            EXPECT_EQ(ReadFile(dir / "f.lzh"), "precious");
        }
    }
}

// A destination that exists and cannot be replaced is never taken for success: the
// new archive is dropped and the old one stays as it was.
TEST(WorkerRunJob, ACompressOntoADestinationThatCannotBeReplacedFails) {
    TempDir dir;
    WriteFile(dir / "src", "data");
    ::mkdir((dir / "folder.lzh").c_str(), 0755);
    WriteFile(dir / "folder.lzh/inside", "kept");
    int calls = 0;
    UiText why;
    TJobSpec job{jkCompress, dir / "src", dir / "folder.lzh", true, true};
    EXPECT_FALSE(RunJob(
        job,
        [&](const std::string&, const std::string& archive, UiText&) {
            ++calls;
            WriteFile(archive, "archive");
            return 0;
        },
        &why));
    EXPECT_EQ(calls, 0) << "nothing is packed for a folder";
    EXPECT_EQ(why.Text(),
              "the destination \"" + (dir / "folder.lzh") + "\" is not a file and is not replaced");
    EXPECT_EQ(why.Source(), "the destination \"%1\" is not a file and is not replaced");
    EXPECT_EQ(ReadFile(dir / "folder.lzh/inside"), "kept");
    EXPECT_EQ(ReadFile(dir / "src"), "data");
    EXPECT_EQ(EntryCount(dir.Path()), 2u);
}

// Only names of the worker's own form are ever taken for its temporaries: a user's
// file that merely looks like one is never removed.
TEST(WorkerTemporaryName, MatchesOnlyTheWorkersOwnForm) {
    struct Case {
        const char* name;
        bool copyFile;
        bool packFolder;
    } cases[] = {
        {".a.lzh.dorvane-pack.Xy12Zq", false, true},
        {".dst.bin.dorvane-copy.Ab12Cd", true, false},
        {".x.dorvane-copy.000000", true, false},
        {".a.lzh.Xy12Zq", false, false}, // the form of a user's hidden backup
        {".dst.bin.ABCDEF", false, false},
        {".dst.bin.dorvane-copy.Ab12C", false, false},
        {".dst.bin.dorvane-copy.Ab12Cde", false, false},
        {".dst.bin.dorvane-copy.Ab-2Cd", false, false},
        {"dst.bin.dorvane-copy.Ab12Cd", false, false}, // not hidden
        {"..dorvane-copy.Ab12Cd", false, false},       // no name before the tag
        {".dst.bin.dorvane-copyAb12Cd", false, false},
        {".dst.bin.xdorvane-copy.Ab12Cd", false, false},
        {".dorvane-copy.Ab12Cd", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWorkerTemporaryName(c.name, wtCopyFile), c.copyFile) << c.name;
        EXPECT_EQ(IsWorkerTemporaryName(c.name, wtPackFolder), c.packFolder) << c.name;
    }
}

// A killed run leaves its pack folder behind; the next compress into the same folder
// removes it, unless another worker holds the destination's folder at that moment.
TEST(WorkerRunJob, LeftoverPackFoldersAreRemovedWhenNoOtherWorkerPacks) {
    for (const bool otherWorker : {false, true}) {
        TempDir dir;
        WriteFile(dir / "src", "data");
        WriteFile(dir / ".a.lzh.dorvane-pack.Xy12Zq/a.lzh", "killed half-way");
        WriteFile(dir / ".b.lzh.dorvane-pack.Xy12Zq/b.lzh", "another job's, killed too");
        // A user's hidden folders that only look like pack folders.
        WriteFile(dir / ".a.lzh.Xy12Zq/a.lzh", "a user's");
        WriteFile(dir / ".b.lzh.Xy12Zq/b.lzh", "a user's");
        const int held = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(held, 0);
        if (otherWorker) {
            ASSERT_EQ(::flock(held, LOCK_SH), 0);
        }
        TJobSpec job{jkCompress, dir / "src", dir / "a.lzh", true, false};
        EXPECT_TRUE(RunJob(job, [](const std::string&, const std::string& archive, UiText&) {
            WriteFile(archive, "archive");
            return 0;
        }));
        ::close(held);
        EXPECT_EQ(ReadFile(dir / "a.lzh"), "archive");
        EXPECT_EQ(Exists(dir / ".a.lzh.dorvane-pack.Xy12Zq"), otherWorker);
        EXPECT_EQ(Exists(dir / ".b.lzh.dorvane-pack.Xy12Zq"), otherWorker);
        EXPECT_EQ(ReadFile(dir / ".a.lzh.Xy12Zq/a.lzh"), "a user's");
        EXPECT_EQ(ReadFile(dir / ".b.lzh.Xy12Zq/b.lzh"), "a user's");
    }
}

// ---- a copy killed half-way --------------------------------------------------------------

// Copies in a child that is killed (SIGKILL) while it writes: the write that reaches
// `limit` bytes raises SIGXFSZ, whose handler kills the process on the spot, so no
// destructor and no cleaning runs. True when the child died of SIGKILL.
bool CopyKilledHalfWay(const std::string& source, const std::string& dest, rlim_t limit) {
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const struct rlimit fileLimit = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileLimit);
        ::_exit(CopyFileBytes(source, dest) ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct KilledCopyCase {
    const char* name;
    const char* killedDest; // the destination of the killed run, in the same folder
    bool smallDisk;         // the folder is a 1 MiB tmpfs that the leftover nearly fills
    bool otherWorker;       // another worker holds the folder during the next run
};

void PrintTo(const KilledCopyCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledCopyTable : public ::testing::TestWithParam<KilledCopyCase> {};

// A copy killed half-way leaves the old destination whole and its temporary behind;
// the next copy into that folder removes the temporary (its own job's or another's)
// unless another worker is writing there, and never a user's file that merely looks
// like one.
TEST_P(KilledCopyTable, TheNextRunRemovesTheTemporary) {
    const KilledCopyCase& c = GetParam();
    TempDir dir;
    const std::string bytes = std::string(768 * 1024, 'c') + BinarySample();
    WriteFile(dir / "src.bin", bytes);
    std::string folder = dir / "out";
    std::unique_ptr<SmallDisk> disk;
    if (c.smallDisk) {
        disk = std::make_unique<SmallDisk>(folder, "1m");
        if (!disk->Mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (" << disk->Error() << ")";
    } else {
        std::filesystem::create_directory(folder);
    }
    const std::string dest = folder + "/dst.bin";
    const std::string killedDest = folder + "/" + c.killedDest;
    WriteFile(dest, "the old destination");
    if (killedDest != dest)
        WriteFile(killedDest, "another old destination");
    const std::vector<std::string> before = test::NamesIn(folder);

    ASSERT_TRUE(CopyKilledHalfWay(dir / "src.bin", killedDest, 640 * 1024));
    EXPECT_EQ(ReadFile(dest), "the old destination");
    std::vector<std::string> leftovers;
    for (const std::string& name : test::NamesIn(folder))
        if (std::find(before.begin(), before.end(), name) == before.end())
            leftovers.push_back(name);
    ASSERT_EQ(leftovers.size(), 1u) << "the killed run's temporary";
    EXPECT_EQ(std::filesystem::file_size(folder + "/" + leftovers[0]), 640u * 1024);

    // Files of users that look like the worker's temporaries.
    std::vector<std::string> users = {".dst.bin.ABCDEF", ".dst.bin.Ab12Cd.dorvane-copy"};
    for (const std::string& name : users)
        WriteFile(folder + "/" + name, "a user's");
    ASSERT_EQ(::mkdir((folder + "/.dir.dorvane-copy.Ab12Cd").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("dst.bin", (folder + "/.link.dorvane-copy.Ab12Cd").c_str()), 0);
    users.push_back(".dir.dorvane-copy.Ab12Cd");
    users.push_back(".link.dorvane-copy.Ab12Cd");
    if (::geteuid() == 0) {
        // Named as the worker names them, but another user's: not this worker's to remove.
        const std::string foreign = folder + "/.dst.bin.dorvane-copy.Zz99Zz";
        WriteFile(foreign, "another user's");
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        users.push_back(".dst.bin.dorvane-copy.Zz99Zz");
    }

    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    if (c.otherWorker) {
        ASSERT_EQ(::flock(held, LOCK_SH), 0);
    }
    UiText why;
    const bool copied = CopyFileBytes(dir / "src.bin", dest, &why);
    ::close(held);
    EXPECT_TRUE(copied) << why.Text();
    EXPECT_EQ(ReadFile(dest), bytes);
    std::vector<std::string> expected = before;
    expected.insert(expected.end(), users.begin(), users.end());
    if (c.otherWorker)
        expected.push_back(leftovers[0]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::NamesIn(folder), expected);
    EXPECT_EQ(ReadFile(folder + "/.dst.bin.ABCDEF"), "a user's");
}

const KilledCopyCase kKilledCopyCases[] = {
    {"SameJob", "dst.bin", false, false},
    {"AnotherJobInTheSameFolder", "other.bin", false, false},
    // The leftover holds most of the disk: it must go before the new copy is written.
    {"LeftoverFillsTheDisk", "dst.bin", true, false},
    {"AnotherWorkerWritesInTheFolder", "dst.bin", false, true},
};

INSTANTIATE_TEST_SUITE_P(WorkerCopy, KilledCopyTable, ::testing::ValuesIn(kKilledCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name as long as the file system allows still gets a temporary (its name cut short,
// never inside a UTF-8 character), and a killed run's temporary is still recognised.
TEST(WorkerCopyFileBytes, CopiesToTheLongestNames) {
    const struct {
        std::string name;
        size_t kept; // the bytes of the name that the temporary's name keeps
    } cases[] = {{std::string(255, 'n'), 234},
                 {std::string(233, 'a') + "\xE2\x82\xAC" + std::string(19, 'b'), 233}};
    for (const auto& [name, kept] : cases) {
        TempDir dir;
        const std::string bytes(64 * 1024, 'l');
        WriteFile(dir / "src", bytes);
        ASSERT_TRUE(CopyKilledHalfWay(dir / "src", dir / name, 16 * 1024));
        std::vector<std::string> after = test::NamesIn(dir.Path());
        ASSERT_EQ(after.size(), 2u);
        const std::string leftover = after[0] == "src" ? after[1] : after[0];
        EXPECT_TRUE(IsWorkerTemporaryName(leftover, wtCopyFile)) << leftover;
        EXPECT_EQ(leftover.substr(0, kept + 2), "." + name.substr(0, kept) + ".");

        UiText why;
        EXPECT_TRUE(CopyFileBytes(dir / "src", dir / name, &why)) << why.Text();
        EXPECT_EQ(ReadFile(dir / name), bytes);
        EXPECT_EQ(test::NamesIn(dir.Path()), (std::vector<std::string>{name, "src"}));
    }
}

// A copy that fills the disk fails, keeps the old destination and leaves no temporary.
TEST(WorkerCopyFileBytes, AFullDiskLeavesNoTemporary) {
    TempDir dir;
    WriteFile(dir / "src.bin", std::string(1 << 20, 'f'));
    SmallDisk disk(dir / "small", "256k");
    if (!disk.Mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.Error() << ")";
    WriteFile(dir / "small/dst.bin", "the old destination");
    UiText why;
    EXPECT_FALSE(CopyFileBytes(dir / "src.bin", dir / "small/dst.bin", &why));
    // The system's error is a value of the reason, shown as it is.
    ASSERT_FALSE(why.Args().empty()) << why.Text();
    EXPECT_EQ(why.Args().back().Text(), std::strerror(ENOSPC)) << why.Text();
    EXPECT_TRUE(why.Args().back().IsValue());
    EXPECT_EQ(ReadFile(dir / "small/dst.bin"), "the old destination");
    EXPECT_EQ(test::NamesIn(dir / "small"), std::vector<std::string>{"dst.bin"});
}

TEST(WorkerSettings, AMissingFileGivesTheDefaults) {
    TempDir dir;
    const TJobSpec job = LoadJobSettings(dir / "none.ini");
    EXPECT_EQ(job.Kind, jkCopy);
    EXPECT_EQ(job.SourceFile, "");
    EXPECT_EQ(job.DistFile, "");
    EXPECT_TRUE(job.SourDelete);
    EXPECT_TRUE(job.OverWrite);
    EXPECT_FALSE(Exists(dir / "none.ini")) << "reading creates no file";
}

TEST(WorkerSettings, ReadsStoredValuesAndTreatsNonIntegersAsMissing) {
    TempDir dir;
    WriteFile(dir / "a.ini", "[system]\r\njobkind=2\r\nSourceFile= /x/y z.txt \r\n"
                             "DistFile=/b.lzh\r\nSourDelete=0\r\nOverWrite=7\r\n");
    TJobSpec job = LoadJobSettings(dir / "a.ini");
    EXPECT_EQ(job.Kind, 2);
    EXPECT_EQ(job.SourceFile, "/x/y z.txt");
    EXPECT_EQ(job.DistFile, "/b.lzh");
    EXPECT_FALSE(job.SourDelete);
    EXPECT_TRUE(job.OverWrite);

    WriteFile(dir / "b.ini", "[System]\nJobKind=two\nSourDelete=yes\nOverWrite=0\n");
    job = LoadJobSettings(dir / "b.ini");
    EXPECT_EQ(job.Kind, jkCopy);
    EXPECT_TRUE(job.SourDelete);
    EXPECT_FALSE(job.OverWrite);
}

TEST(WorkerSettings, SaveWritesTheFiveKeysAndReadsBack) {
    TempDir dir;
    const TJobSpec saved{jkNone, "/src file", "/dst.lzh", false, true};
    SaveJobSettings(dir / "w.ini", saved);
    EXPECT_EQ(ReadFile(dir / "w.ini"), "[System]\r\nJobKind=-1\r\nSourceFile=/src file\r\n"
                                       "DistFile=/dst.lzh\r\nSourDelete=0\r\nOverWrite=1\r\n");
    const TJobSpec loaded = LoadJobSettings(dir / "w.ini");
    EXPECT_EQ(loaded.Kind, jkNone);
    EXPECT_EQ(loaded.SourceFile, saved.SourceFile);
    EXPECT_EQ(loaded.DistFile, saved.DistFile);
    EXPECT_FALSE(loaded.SourDelete);
    EXPECT_TRUE(loaded.OverWrite);
}

TEST(WorkerClampJobKind, LimitsToTheThreeItems) {
    const std::pair<int, int> cases[] = {{-3, -1}, {-1, -1}, {0, 0},         {1, 1},
                                         {2, 2},   {5, 2},   {INT32_MIN, -1}};
    for (auto [in, out] : cases)
        EXPECT_EQ(ClampJobKind(in), out) << in;
}

TEST(WorkerCommandLine, RunsEveryWordInOrderInAnyCase) {
    struct Case {
        std::vector<std::string> args;
        const char* trace;
    } cases[] = {
        {{"exec", "exit"}, "XE"},
        {{"exit", "exec"}, "EX"},
        {{"EXEC", "Exit"}, "XE"},
        {{"exec", "exec"}, "XX"},
        {{"execute", "/exit"}, ""},
        {{"", "eXeC"}, "X"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::string trace;
        WalkCommandLine(
            c.args, [&] { trace += 'X'; }, [&] { trace += 'E'; });
        EXPECT_EQ(trace, c.trace);
    }
}

} // namespace
} // namespace qd
