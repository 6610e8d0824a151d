// The real dorvane program, run unattended with "exec" and "exit" from a folder that
// holds a copy of it, its libraries and a prepared settings file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "testutil.h"

namespace qd {
namespace {

namespace fs = std::filesystem;
using test::BinarySample;
using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The user and group id RunProgram switches the child to when asNobody is set under root;
// DeleteInAReadOnlyFolderFails also hands the settings file to this id, so it belongs to the user
// the program then runs as.
constexpr uid_t kNobody = 65534;

// What one run left behind: exitCode stays -1 unless the child ended normally, so a signal and the
// 60-second deadline both read as -1; err holds what the program wrote to standard error.
struct Outcome {
    int exitCode = -1; // -1: killed or did not end
    std::string err;
};

// Runs argv with no display in the environment, standard output and error in files.
// asNobody: when the tests run as root, run the program as an ordinary user so that
// folder permissions apply to it.
Outcome RunProgram(const std::vector<std::string>& argv, const std::string& workDir,
                   bool asNobody = false) {
    // The file is truncated on each run, so err only ever holds the latest run's output; it is
    // read only after the child has been reaped.
    const std::string errFile = workDir + "/.stderr";
    const pid_t pid = ::fork();
    // In the child, the display variables are removed so the program finds no display;
    // ExecWithoutExitAndNoDisplayRunsTheJobAndEnds depends on this for its exit code 3.
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open("/dev/null", O_WRONLY);
        // If errFile cannot be opened, err is -1, the dup2 below fails and the child keeps the
        // standard error it inherited.
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // Only a root test run switches users; otherwise folder modes such as 0555 already apply
        // to the ordinary user. The group is set before the user because after setuid the process
        // can no longer change its group; exit code 120 marks a failed switch, apart from 127 for
        // a failed exec.
        if (asNobody && ::geteuid() == 0) {
            ::setenv("HOME", "/tmp", 1);
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(120);
        }
        // execv wants a null-terminated array of char*; the pointers borrow argv's strings, which
        // live until exec replaces the process. args[0] is used as a path with no PATH lookup, so
        // callers pass a full path, as Exe() does.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    // Polls every 20 ms: waitpid with WNOHANG returns 0 while the child runs (and -1 on an error,
    // which also keeps the loop going until the deadline).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        // Past 60 seconds the child is killed and reaped, and the outcome returns with exitCode
        // still -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            outcome.err = ReadFile(errFile);
            return outcome;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal leaves exitCode at -1.
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    outcome.err = ReadFile(errFile);
    return outcome;
}

// A folder with a copy of the program and the libraries it loads, where its settings
// file lives, plus a data folder for the job's files.
class DorvaneExec : public ::testing::Test {
protected:
    // Every test starts from a full install; a test that needs a library left out calls Install
    // again, which replaces app_ with a fresh folder.
    void SetUp() override { Install(""); }

    // Copies dorvane and every bin/lib*.so except `leaveOut` into a fresh app folder.
    void Install(const std::string& leaveOut) {
        // app_ is a unique_ptr so Install can replace it, while data_ is made once per fixture.
        // Mode 0777 lets the program, even running as nobody, create and remove files in both
        // folders.
        app_ = std::make_unique<TempDir>();
        ::chmod(app_->Path().c_str(), 0777);
        ::chmod(data_.Path().c_str(), 0777);
        fs::copy_file(std::string(QD_BIN_DIR) + "/dorvane", *app_ / "dorvane");
        for (const auto& entry : fs::directory_iterator(QD_BIN_DIR)) {
            const std::string name = entry.path().filename().string();
            // Names starting with "lib" and containing ".so" anywhere count, so versioned names
            // such as libx.so.1 are copied too; leaveOut is matched against the whole file name.
            if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos &&
                name != leaveOut)
                fs::copy_file(entry.path(), *app_ / name);
        }
    }

    std::string Exe() const { return *app_ / "dorvane"; }
    // The settings file is named after the program and sits beside it in the app folder.
    std::string Ini() const { return *app_ / "dorvane.ini"; }

    void WriteSettings(const std::string& jobKind, const std::string& source,
                       const std::string& dest, const std::string& sourDelete,
                       const std::string& overWrite) {
        // Values go in as given, with CR LF line ends; an empty dest writes "DistFile=" with
        // nothing after it.
        WriteFile(Ini(), "[System]\r\nJobKind=" + jobKind + "\r\nSourceFile=" + source +
                             "\r\nDistFile=" + dest + "\r\nSourDelete=" + sourDelete +
                             "\r\nOverWrite=" + overWrite + "\r\n");
    }

    // words is taken by value so the program's path can be put in front as argv[0].
    Outcome Exec(std::vector<std::string> words, bool asNobody = false) {
        words.insert(words.begin(), Exe());
        return RunProgram(words, app_->Path(), asNobody);
    }

    TempDir data_;
    std::unique_ptr<TempDir> app_;
};

// ---- copy, delete and the command line, one table --------------------------------------

struct Case {
    // Also names the instantiated test and is what PrintTo prints.
    const char* name;
    const char* jobKind;
    bool sourceExists;
    bool destExists;
    const char* sourDelete;
    const char* overWrite;
    std::vector<std::string> words;
    int exitCode;
    // Whether the source exists afterwards; when it does and existed before, its bytes must be
    // unchanged.
    bool sourceAfter;
    // kNoDest: no destination file; kOldDest: still the "old destination" text written beforehand;
    // kCopied: byte-identical to the source sample.
    enum { kNoDest, kOldDest, kCopied } destAfter;
};

// Lets GoogleTest print a failing case by its name instead of the struct's raw bytes.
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
    // The settings are read back before the run so any write by the program shows as a difference
    // afterwards.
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

// For example, CopyOverExistingWithoutOverWrite: job 0, both files present, OverWrite 0, so exit
// 1, the destination keeps "old destination" and the source stays although SourDelete is 1.
// DeleteExisting: job 2 removes the source and leaves the destination alone.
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

// Each case's name becomes the test's suffix, so names must be unique and made of letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(DorvaneJobs, DorvaneExecTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// No settings file is written here; the run must fail with exit code 1 and leave no settings file
// behind.
TEST_F(DorvaneExec, NoSettingsFileRunsACopyOfNothingAndFails) {
    const Outcome o = Exec({"exec", "exit"});
    EXPECT_EQ(o.exitCode, 1) << o.err;
    EXPECT_FALSE(Exists(Ini())) << "ending the worker writes no settings";
}

// "exec" alone runs the job and would then show the dialog; with no display the
// program says so and ends instead of waiting invisibly.
TEST_F(DorvaneExec, ExecWithoutExitAndNoDisplayRunsTheJobAndEnds) {
    WriteFile(data_ / "in.txt", "x");
    // Job kind 2 with an empty destination deletes in.txt, so its absence afterwards shows that
    // the job ran before the program ended with code 3.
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
    // Standard error is dropped; only the exit code is returned.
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
    // The destination holds text that is no archive; with OverWrite 0 it must still be replaced by
    // a valid archive.
    WriteFile(archive, "not an archive at all");
    // "Over Write Enable" unticked: the old destination is replaced all the same.
    WriteSettings("1", source, archive, "1", "0");

    const Outcome o = Exec({"exec", "exit"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_FALSE(Exists(source)) << "\"Source Delete\" removes the source";
    ASSERT_TRUE(Exists(archive));
    // lhasa's "t" command must accept the archive before the second call extracts it into out,
    // where exactly one file must appear.
    EXPECT_EQ(Tool({"/usr/bin/lhasa", "t", archive}, data_.Path()), 0);

    const std::string out = data_ / "out";
    fs::create_directory(out);
    ASSERT_EQ(Tool({"/usr/bin/lhasa", "xfw=" + out, archive}, data_.Path()), 0);
    const std::string extracted = OnlyFileBelow(out);
    EXPECT_EQ(fs::path(extracted).filename(), "report.txt");
    EXPECT_EQ(ReadFile(extracted), bytes);
}

TEST_F(DorvaneExec, AMissingArchiverLibraryIsReportedOnStandardError) {
    // Reinstalls into a new app folder without libunlha32.so, so the compress job cannot load its
    // archiver library.
    Install("libunlha32.so");
    const std::string source = data_ / "report.txt";
    WriteFile(source, "keep me");
    WriteSettings("1", source, data_ / "backup.lzh", "1", "1");
    const Outcome o = Exec({"exec", "exit"});
    EXPECT_NE(o.exitCode, 0);
    // -1 would mean the program was killed at the 60-second deadline or ended on a signal.
    EXPECT_NE(o.exitCode, -1) << "the program must end by itself";
    EXPECT_NE(o.err.find("dorvane: "), std::string::npos) << o.err;
    EXPECT_EQ(ReadFile(source), "keep me");
    EXPECT_FALSE(Exists(data_ / "backup.lzh"));
}

} // namespace
} // namespace qd
