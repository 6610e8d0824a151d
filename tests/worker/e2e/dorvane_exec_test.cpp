// The real dorvane program, run unattended with "exec" and "exit" from a folder that
// holds a copy of it, its libraries and a prepared settings file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/sampledata.h"
#include "worker/smalldisk.h"

namespace qd {
namespace {

namespace fs = std::filesystem;
using test::BinarySample;
using test::ExecInChild;
using test::Exists;
using test::ReadFile;
using test::SmallDisk;
using test::TempDir;
using test::WriteFile;

constexpr uid_t kNobody = 65534;

struct Outcome {
    int exitCode = -1; // -1: killed or did not end
    std::string err;
};

// Starts argv with no display in the environment, standard output and error in files, in
// the C locale (the texts checked are the programs' English ones).
// asNobody: when the tests run as root, run the program as an ordinary user so that
// folder permissions apply to it.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& errFile,
            bool asNobody = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("LANGUAGE");
        if (asNobody && ::geteuid() == 0) {
            ::setenv("HOME", "/tmp", 1);
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(120);
        }
        ExecInChild(argv);
    }
    return pid;
}

// Waits for a started program (killing it after a minute); its exit code, -1 when it
// was killed or did not end.
Outcome Wait(pid_t pid, const std::string& errFile) {
    Outcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            outcome.err = ReadFile(errFile);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    outcome.err = ReadFile(errFile);
    return outcome;
}

Outcome RunProgram(const std::vector<std::string>& argv, const std::string& workDir,
                   bool asNobody = false) {
    const std::string errFile = workDir + "/.stderr";
    return Wait(Spawn(argv, errFile, asNobody), errFile);
}

// A folder with a copy of the program and the libraries it loads, where its settings
// file lives, plus a data folder for the job's files.
class DorvaneExec : public ::testing::Test {
protected:
    void SetUp() override { Install(""); }

    // Copies dorvane and every bin/lib*.so except `leaveOut` into a fresh app folder.
    void Install(const std::string& leaveOut) {
        app_ = std::make_unique<TempDir>();
        ::chmod(app_->Path().c_str(), 0777);
        ::chmod(data_.Path().c_str(), 0777);
        fs::copy_file(std::string(QD_BIN_DIR) + "/dorvane", *app_ / "dorvane");
        for (const auto& entry : fs::directory_iterator(QD_BIN_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos &&
                name != leaveOut)
                fs::copy_file(entry.path(), *app_ / name);
        }
    }

    std::string Exe() const { return *app_ / "dorvane"; }
    std::string Ini() const { return *app_ / "dorvane.ini"; }

    void WriteSettings(const std::string& jobKind, const std::string& source,
                       const std::string& dest, const std::string& sourDelete,
                       const std::string& overWrite) {
        WriteFile(Ini(), "[System]\r\nJobKind=" + jobKind + "\r\nSourceFile=" + source +
                             "\r\nDistFile=" + dest + "\r\nSourDelete=" + sourDelete +
                             "\r\nOverWrite=" + overWrite + "\r\n");
    }

    // A compress of a 24 MiB text `name` into backup.lzh over an old archive, "Source
    // Delete" ticked, started and caught while it packs (`caught` false when it ended first).
    struct Compress {
        std::string source, bytes, archive, errFile;
        pid_t pid = -1;
        bool caught = false;
    };
    Compress StartCaughtCompress(const std::string& name);

    // A copy of a 64 MiB source `big.bin` over the old destination `destName`, started
    // and hit by `signal` (SIGKILL or SIGSTOP) while its temporary is in the data folder;
    // `temp` is empty when the copy always ended first.
    struct Copy {
        std::string source, dest, temp, errFile;
        pid_t pid = -1;
    };
    Copy CatchCopy(const std::string& destName, int signal);

    Outcome Exec(std::vector<std::string> words, bool asNobody = false) {
        words.insert(words.begin(), Exe());
        return RunProgram(words, app_->Path(), asNobody);
    }

    TempDir data_;
    std::unique_ptr<TempDir> app_;
};

// ---- copy, delete and the command line, one table --------------------------------------

struct Case {
    const char* name;
    const char* jobKind;
    bool sourceExists;
    bool destExists;
    const char* sourDelete;
    const char* overWrite;
    std::vector<std::string> words;
    int exitCode;
    bool sourceAfter;
    enum { kNoDest, kOldDest, kCopied } destAfter;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class DorvaneExecTable : public DorvaneExec, public ::testing::WithParamInterface<Case> {};

TEST_P(DorvaneExecTable, RunsTheStoredJob) {
    const Case& c = GetParam();
    const std::string source = data_ / "source file.bin";
    const std::string dest = data_ / "dest.bin";
    const std::string bytes = BinarySample();
    if (c.sourceExists)
        WriteFile(source, bytes);
    if (c.destExists)
        WriteFile(dest, "old destination");
    WriteSettings(c.jobKind, source, dest, c.sourDelete, c.overWrite);
    const std::string settings = ReadFile(Ini());

    const Outcome o = Exec(c.words);
    EXPECT_EQ(o.exitCode, c.exitCode) << o.err;
    EXPECT_EQ(Exists(source), c.sourceAfter);
    if (c.sourceAfter && c.sourceExists) {
        EXPECT_EQ(ReadFile(source), bytes);
    }
    switch (c.destAfter) {
    case Case::kNoDest:
        EXPECT_FALSE(Exists(dest));
        break;
    case Case::kOldDest:
        EXPECT_EQ(ReadFile(dest), "old destination");
        break;
    case Case::kCopied:
        EXPECT_EQ(ReadFile(dest), bytes) << "the copy must be byte-identical";
        break;
    }
    EXPECT_EQ(ReadFile(Ini()), settings) << "running a job never writes the settings";
}

const std::vector<std::string> kExecExit = {"exec", "exit"};

const Case kCases[] = {
    {"CopyToNewDestinationDeletesSource", "0", true, false, "1", "0", kExecExit, 0, false,
     Case::kCopied},
    {"CopyKeepsSourceUnticked", "0", true, false, "0", "0", kExecExit, 0, true, Case::kCopied},
    {"CopyOverExistingWithOverWrite", "0", true, true, "0", "1", kExecExit, 0, true, Case::kCopied},
    {"CopyOverExistingWithoutOverWrite", "0", true, true, "1", "0", kExecExit, 1, true,
     Case::kOldDest},
    {"CopyMissingSource", "0", false, false, "1", "1", kExecExit, 1, false, Case::kNoDest},
    {"DeleteExisting", "2", true, true, "0", "0", kExecExit, 0, false, Case::kOldDest},
    {"DeleteMissing", "2", false, false, "0", "0", kExecExit, 1, false, Case::kNoDest},
    // The second "exec" runs the job again: the destination now exists and may not be
    // overwritten, so that run fails.
    {"ExecTwiceRunsTwice",
     "0",
     true,
     false,
     "0",
     "0",
     {"exec", "exec", "exit"},
     1,
     true,
     Case::kCopied},
    {"ExitThenExecRunsOnceAndEnds",
     "0",
     true,
     false,
     "0",
     "0",
     {"exit", "exec"},
     0,
     true,
     Case::kCopied},
    {"WordsInAnyCase", "0", true, false, "1", "0", {"EXEC", "Exit"}, 0, false, Case::kCopied},
    {"ExitAloneRunsNothing", "0", true, false, "1", "1", {"exit"}, 0, true, Case::kNoDest},
    {"OtherWordsAreIgnored",
     "0",
     true,
     false,
     "1",
     "1",
     {"execute", "run", "exit"},
     0,
     true,
     Case::kNoDest},
    {"JobKindFiveIsDelete", "5", true, true, "0", "0", kExecExit, 0, false, Case::kOldDest},
    {"JobKindMinusThreeDoesNothing", "-3", true, false, "1", "1", kExecExit, 0, true,
     Case::kNoDest},
};

INSTANTIATE_TEST_SUITE_P(DorvaneJobs, DorvaneExecTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DorvaneExec, NoSettingsFileRunsACopyOfNothingAndFails) {
    const Outcome o = Exec({"exec", "exit"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_FALSE(Exists(Ini())) << "ending the worker writes no settings";
}

// "exec" alone runs the job and would then show the dialog; with no display the
// program says so and ends instead of waiting invisibly.
TEST_F(DorvaneExec, ExecWithoutExitAndNoDisplayRunsTheJobAndEnds) {
    WriteFile(data_ / "in.txt", "x");
    WriteSettings("2", data_ / "in.txt", "", "0", "0");
    const Outcome o = Exec({"exec"});
    EXPECT_EQ(o.exitCode, 3) << o.err;
    EXPECT_NE(o.err.find("dorvane: no display"), std::string::npos) << o.err;
    EXPECT_FALSE(Exists(data_ / "in.txt")) << "the job ran first";
}

TEST_F(DorvaneExec, DeleteInAReadOnlyFolderFails) {
    const std::string folder = data_ / "locked";
    fs::create_directory(folder);
    WriteFile(folder + "/keep.txt", "stays");
    ::chmod(folder.c_str(), 0555);
    WriteSettings("2", folder + "/keep.txt", "", "0", "0");
    ::chown(Ini().c_str(), kNobody, kNobody);
    const Outcome o = Exec({"exec", "exit"}, /*asNobody=*/true);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_EQ(ReadFile(folder + "/keep.txt"), "stays");
}

// ---- compress --------------------------------------------------------------------------

// Runs a tool quietly; its exit code.
int Tool(const std::vector<std::string>& argv, const std::string& workDir) {
    return RunProgram(argv, workDir).exitCode;
}

// The one regular file below dir.
std::string OnlyFileBelow(const std::string& dir) {
    std::string found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') {
            EXPECT_TRUE(found.empty()) << "more than one file: " << e.path();
            found = e.path().string();
        }
    return found;
}

TEST_F(DorvaneExec, CompressesIntoANewLhaArchiveReplacingAnOldOne) {
    const std::string source = data_ / "report.txt";
    const std::string archive = data_ / "backup.lzh";
    std::string bytes;
    for (int i = 0; i < 2000; ++i)
        bytes += "line " + std::to_string(i) + " of a report that compresses well\r\n";
    bytes += BinarySample();
    WriteFile(source, bytes);
    WriteFile(archive, "not an archive at all");
    // "Over Write Enable" unticked: the old destination is replaced all the same.
    WriteSettings("1", source, archive, "1", "0");

    const Outcome o = Exec({"exec", "exit"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_FALSE(Exists(source)) << "\"Source Delete\" removes the source";
    ASSERT_TRUE(Exists(archive));
    EXPECT_EQ(Tool({"/usr/bin/lhasa", "t", archive}, data_.Path()), 0);

    const std::string out = data_ / "out";
    fs::create_directory(out);
    ASSERT_EQ(Tool({"/usr/bin/lhasa", "xfw=" + out, archive}, data_.Path()), 0);
    const std::string extracted = OnlyFileBelow(out);
    EXPECT_EQ(fs::path(extracted).filename(), "report.txt");
    EXPECT_EQ(ReadFile(extracted), bytes);
}

TEST_F(DorvaneExec, AMissingArchiverLibraryIsReportedOnStandardError) {
    Install("libunlha32.so");
    const std::string source = data_ / "report.txt";
    WriteFile(source, "keep me");
    WriteSettings("1", source, data_ / "backup.lzh", "1", "1");
    const Outcome o = Exec({"exec", "exit"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.err.find("dorvane: JOB failure: "), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(source), "keep me");
    EXPECT_FALSE(Exists(data_ / "backup.lzh"));
}

// ---- a compress never loses a file ---------------------------------------------------

// Bytes that the LHA codec cannot shrink, so that they take their full size on disk.
std::string Incompressible(size_t size) {
    std::mt19937 gen(20261216);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen() & 0xFF);
    return bytes;
}

// Words that compress, slowly enough to be caught in the middle of packing.
std::string LargeText(size_t size) {
    std::mt19937 gen(11);
    std::string bytes;
    bytes.reserve(size + 16);
    while (bytes.size() < size)
        bytes += std::to_string(gen() % 100000) + (gen() % 9 ? " " : "\n");
    return bytes;
}

// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file with some bytes in it inside a hidden folder of dir: the archive (or an
// archiver's temporary file) of a compress under way.
bool PackingUnderWay(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_directory(ec) || e.path().filename().string()[0] != '.')
            continue;
        for (const auto& f : fs::directory_iterator(e.path(), ec))
            if (f.is_regular_file(ec) && f.file_size(ec) > 0)
                return true;
    }
    return false;
}

// Waits until cond holds or the program ended; false when it ended first.
template <typename Cond> bool WaitWhileRunning(pid_t pid, Cond cond) {
    for (;;) {
        if (cond())
            return true;
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

DorvaneExec::Compress DorvaneExec::StartCaughtCompress(const std::string& name) {
    Compress c;
    c.source = data_ / name;
    c.bytes = LargeText(24 << 20);
    WriteFile(c.source, c.bytes);
    c.archive = data_ / "backup.lzh";
    WriteFile(c.archive, "the old archive");
    WriteSettings("1", c.source, c.archive, "1", "1");
    c.errFile = *app_ / ".stderr";
    c.pid = Spawn({Exe(), "exec", "exit"}, c.errFile);
    c.caught = WaitWhileRunning(c.pid, [&] { return PackingUnderWay(data_.Path()); });
    return c;
}

// The immutable attribute (chattr +i), set for one test and always cleared again.
class Immutable {
public:
    Immutable(const std::string& file, const std::string& workDir)
        : file_(file), workDir_(workDir) {
        set_ = Tool({"/usr/bin/chattr", "+i", file_}, workDir_) == 0;
    }
    ~Immutable() {
        if (set_)
            Tool({"/usr/bin/chattr", "-i", file_}, workDir_);
    }
    bool Set() const { return set_; }

private:
    std::string file_, workDir_;
    bool set_ = false;
};

enum class Fault { FullDisk, ImmutableDest, FolderDest, NoPackingFamily, MissingLibrary };

struct FaultCase {
    const char* name;
    Fault fault;
    const char* destName;
    const char* reason;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class DorvaneCompressFault : public DorvaneExec, public ::testing::WithParamInterface<FaultCase> {};

// Whatever stops a compress over an existing destination, the old destination and the
// source stay exactly as they were, nothing else is left behind, the exit status says
// so and standard error says why.
TEST_P(DorvaneCompressFault, KeepsTheOldDestinationAndTheSource) {
    const FaultCase& c = GetParam();
    const std::string source = data_ / "report.bin";
    const std::string bytes = Incompressible(1 << 20);
    WriteFile(source, bytes);
    std::string destDir = data_.Path();
    std::unique_ptr<SmallDisk> disk;
    if (c.fault == Fault::FullDisk) {
        destDir = data_ / "small";
        disk = std::make_unique<SmallDisk>(destDir, "256k");
        if (!disk->Mounted())
            GTEST_SKIP() << "cannot mount a tmpfs here (" << disk->Error() << ")";
    }
    const std::string dest = destDir + "/" + c.destName;
    const std::string oldBytes = "the old archive, " + std::string(30000, 'o');
    if (c.fault == Fault::FolderDest)
        WriteFile(dest + "/inside.txt", oldBytes);
    else
        WriteFile(dest, oldBytes);
    std::unique_ptr<Immutable> immutable;
    if (c.fault == Fault::ImmutableDest) {
        immutable = std::make_unique<Immutable>(dest, app_->Path());
        if (!immutable->Set())
            GTEST_SKIP() << "the file system of " << dest << " takes no immutable attribute";
    }
    if (c.fault == Fault::MissingLibrary) {
        ASSERT_FALSE(Exists(*app_ / "libunarj32.so"));
    }
    const std::vector<std::string> before = Names(destDir);
    WriteSettings("1", source, dest, "1", "1");

    const Outcome o = Exec({"exec", "exit"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(source), bytes);
    EXPECT_EQ(ReadFile(c.fault == Fault::FolderDest ? dest + "/inside.txt" : dest), oldBytes);
    EXPECT_EQ(Names(destDir), before) << "no temporary file or folder is left";
}

const FaultCase kFaultCases[] = {
    {"FullDisk", Fault::FullDisk, "backup.lzh", "dorvane: JOB failure: the archiver failed"},
    {"ImmutableDestination", Fault::ImmutableDest, "backup.lzh",
     "dorvane: JOB failure: cannot replace"},
    {"FolderWhereTheDestinationShouldBe", Fault::FolderDest, "backup.lzh",
     "dorvane: JOB failure: the destination"},
    {"FamilyThatCannotPack", Fault::NoPackingFamily, "backup.rar", "dorvane: JOB failure: "},
    {"MissingLibrary", Fault::MissingLibrary, "backup.arj", "dorvane: JOB failure: "},
};

INSTANTIATE_TEST_SUITE_P(Faults, DorvaneCompressFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A worker killed in the middle of a compress leaves the old archive and the source as
// they were; its half-made archive is in a hidden folder that the next compress to that
// destination removes.
TEST_F(DorvaneExec, AKilledCompressLosesNothingAndTheNextRunCleansUp) {
    const auto [source, bytes, archive, errFile, pid, caught] = StartCaughtCompress("big.txt");
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(caught) << "the compress ended before it could be killed";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(archive), "the old archive");
    EXPECT_EQ(ReadFile(source), bytes);
    EXPECT_EQ(Names(data_.Path()).size(), 3u) << "the killed run's pack folder is there";

    WriteSettings("1", source, archive, "0", "1");
    const Outcome o = Exec({"exec", "exit"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(Names(data_.Path()), (std::vector<std::string>{"backup.lzh", "big.txt"}));
    EXPECT_EQ(Tool({"/usr/bin/lhasa", "t", archive}, data_.Path()), 0);
}

// A source that grows while it is packed makes the compress fail: the entry would be
// cut short. The source stays ("Source Delete" is ticked) and the old archive too.
TEST_F(DorvaneExec, ASourceThatGrowsWhilePackedFailsAndIsKept) {
    const auto [source, bytes, archive, errFile, pid, caught] = StartCaughtCompress("growing.log");
    // Hold the worker while a writer appends, once reading the source is under way.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const std::string more = "\nappended while packing\n";
    const pid_t writer = ::fork();
    if (writer == 0) {
        const int fd = ::open(source.c_str(), O_WRONLY | O_APPEND);
        ::_exit(fd >= 0 &&
                        ::write(fd, more.data(), more.size()) == static_cast<ssize_t>(more.size())
                    ? 0
                    : 1);
    }
    int writerStatus = 0;
    ::waitpid(writer, &writerStatus, 0);
    ::kill(pid, SIGCONT);
    const Outcome o = Wait(pid, errFile);
    ASSERT_TRUE(caught) << "the compress ended before the source could grow";
    ASSERT_TRUE(WIFEXITED(writerStatus) && WEXITSTATUS(writerStatus) == 0);
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_NE(o.err.find("grew while it was packed"), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(source), bytes + more);
    EXPECT_EQ(ReadFile(archive), "the old archive");
    EXPECT_EQ(Names(data_.Path()), (std::vector<std::string>{"backup.lzh", "growing.log"}));
}

// ---- a copy killed half-way ------------------------------------------------------------

DorvaneExec::Copy DorvaneExec::CatchCopy(const std::string& destName, int signal) {
    Copy c;
    c.source = data_ / "big.bin";
    c.dest = data_ / destName;
    c.errFile = *app_ / (".stderr-" + destName);
    {
        // Mostly a hole, quick to make; the copy writes every byte of it.
        WriteFile(c.source, "the first bytes");
        std::filesystem::resize_file(c.source, 64 << 20);
        const int fd = ::open(c.source.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(::write(fd, "the last bytes", 14), 14);
        ::close(fd);
    }
    // The copy may end between the moment its temporary is seen and the signal: then
    // it is tried again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        WriteFile(c.dest, "the old destination");
        WriteSettings("0", c.source, c.dest, "0", "1");
        const std::vector<std::string> before = Names(data_.Path());
        c.pid = Spawn({Exe(), "exec", "exit"}, c.errFile);
        c.temp.clear();
        WaitWhileRunning(c.pid, [&] {
            for (const std::string& name : Names(data_.Path()))
                if (name[0] == '.' && std::find(before.begin(), before.end(), name) == before.end())
                    c.temp = data_ / name;
            return !c.temp.empty();
        });
        ::kill(c.pid, signal);
        int status = 0;
        ::waitpid(c.pid, &status, WUNTRACED);
        if (!c.temp.empty() && Exists(c.temp))
            return c;
        if (WIFSTOPPED(status)) {
            ::kill(c.pid, SIGKILL);
            ::waitpid(c.pid, &status, 0);
        }
        for (const std::string& name : Names(data_.Path()))
            if (std::find(before.begin(), before.end(), name) == before.end())
                fs::remove(data_ / name);
    }
    c.temp.clear();
    return c;
}

// A copy killed (SIGKILL) while it writes leaves the old destination whole; its
// temporary stays until the next run, which removes it but not a user's file that only
// looks like one.
TEST_F(DorvaneExec, AKilledCopyLosesNothingAndTheNextRunCleansUp) {
    const Copy c = CatchCopy("dest.bin", SIGKILL);
    ASSERT_FALSE(c.temp.empty()) << "the copy always ended before it could be killed";
    EXPECT_EQ(ReadFile(c.dest), "the old destination");
    WriteFile(data_ / ".dest.bin.ABCDEF", "a user's");

    const Outcome o = Exec({"exec", "exit"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(Names(data_.Path()),
              (std::vector<std::string>{".dest.bin.ABCDEF", "big.bin", "dest.bin"}));
    EXPECT_TRUE(ReadFile(c.dest) == ReadFile(c.source)) << "the copy must be byte-identical";
    EXPECT_EQ(ReadFile(data_ / ".dest.bin.ABCDEF"), "a user's");
}

// Another copy into the same folder while one is under way leaves the running copy's
// temporary alone; the running copy then ends well.
TEST_F(DorvaneExec, ACopyUnderWayKeepsItsTemporaryWhileAnotherRuns) {
    const Copy c = CatchCopy("a.bin", SIGSTOP);
    ASSERT_FALSE(c.temp.empty()) << "the copy always ended before it could be stopped";
    WriteFile(data_ / "small.txt", "small");
    WriteSettings("0", data_ / "small.txt", data_ / "b.bin", "0", "1");
    const Outcome other = Exec({"exec", "exit"});
    EXPECT_EQ(other.exitCode, 0) << other.err;
    EXPECT_TRUE(Exists(c.temp)) << "the running copy's temporary is kept";

    ::kill(c.pid, SIGCONT);
    const Outcome o = Wait(c.pid, c.errFile);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(Names(data_.Path()),
              (std::vector<std::string>{"a.bin", "b.bin", "big.bin", "small.txt"}));
    EXPECT_TRUE(ReadFile(c.dest) == ReadFile(c.source)) << "the copy must be byte-identical";
}

// A read-only source (no write bit for its owner) is never deleted, even by root: a
// delete job fails, and so does "Source Delete" after a copy or compress that is made.
TEST_F(DorvaneExec, AReadOnlySourceIsNeverDeleted) {
    struct Case {
        const char* jobKind;
        const char* dest;
    } cases[] = {{"2", ""}, {"0", "copy.bin"}, {"1", "backup.lzh"}};
    for (const Case& c : cases) {
        const std::string source = data_ / "readonly.txt";
        WriteFile(source, "keep me");
        ::chmod(source.c_str(), 0444);
        const std::string dest = *c.dest ? data_ / c.dest : std::string();
        WriteSettings(c.jobKind, source, dest, "1", "1");
        const Outcome o = Exec({"exec", "exit"});
        EXPECT_EQ(o.exitCode, 1) << c.jobKind << o.err;
        EXPECT_NE(o.err.find("read-only"), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(source), "keep me") << c.jobKind;
        if (*c.dest) {
            EXPECT_TRUE(Exists(dest)) << "the " << c.dest << " is made all the same";
        }
        ::chmod(source.c_str(), 0644);
        fs::remove(source);
        if (*c.dest)
            fs::remove(dest);
    }
}

} // namespace
} // namespace qd
