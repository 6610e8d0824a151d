// Runs the real quorin program offscreen in a scratch folder with a prepared job list.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/files.h"
#include "support/process.h"
#include "support/xvfb.h"

using namespace qd::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Occurrences of `what` in `text`.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// True once the process catches all of `signals` (its handlers are installed).
bool Catches(pid_t pid, std::initializer_list<int> signals) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0)
            continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        for (int s : signals)
            if (!(mask & (1ull << (s - 1))))
                return false;
        return true;
    }
    return false;
}

class QuorinProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("quorin-proc");
        ASSERT_FALSE(dir_.empty());
        CopyQuorin(dir_);
        fs::copy_file(fs::path(QD_TESTS_BIN_DIR) / "fdprobe", dir_ / "fdprobe");
        fs::create_directory(dir_ / "run");
        chmod((dir_ / "run").c_str(), 0700);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::map<std::string, std::string> Env(const std::string& quitAfter) const {
        return {{"QT_QPA_PLATFORM", "offscreen"},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"QUORIN_QUIT_AFTER", quitAfter}};
    }
    Process StartQuorin(const std::string& quitAfter) {
        return Start((dir_ / "quorin").string(), {}, dir_, Env(quitAfter),
                     (dir_ / "quorin.out").string());
    }
    // A card due every day at `t` that starts fdprobe, which appends `tag` to probe.out.
    std::string DueCard(const std::string& t, const std::string& tag,
                        const std::string& dayNo = "0") const {
        return "1,1,1,1,1,1,1,1,0,0,0,1," + dayNo + "," + t + "," + (dir_ / "fdprobe").string() +
               "," + (dir_ / "probe.out").string() + " " + tag + "," + tag;
    }
    void WriteJobList(const std::vector<std::string>& lines) const {
        std::ofstream out(dir_ / "quorin.Dat", std::ios::binary);
        for (const std::string& line : lines)
            out << line << "\r\n";
    }
    // The tags that fdprobe recorded, in order.
    std::vector<std::string> Launched() const {
        std::vector<std::string> tags;
        for (const std::string& record : Lines(ReadFile(dir_ / "probe.out")))
            tags.push_back(record.substr(record.find("args=") + 5));
        return tags;
    }
    bool GuardListening() const {
        for (const auto& e : fs::directory_iterator(dir_ / "run", fs::directory_options::none))
            if (fs::is_socket(e.path()) || fs::is_directory(e.path()))
                return true;
        return false;
    }

    // Whether a running copy listens on a socket in the guard's folder: the kernel lists
    // listening sockets with their paths, and a killed copy's file is no longer among them.
    bool GuardHeldByARunningCopy() const {
        const std::string run = (dir_ / "run").string() + "/";
        std::istringstream table(ReadFile("/proc/net/unix"));
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string num, refs, protocol, flags, type, state, inode, path;
            if (fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path &&
                path.rfind(run, 0) == 0 && flags == "00010000")
                return true;
        }
        return false;
    }

    fs::path dir_;
};

TEST_F(QuorinProcess, LaunchesOnlyTheDueCardOnceAndLogsIt) {
    const std::time_t due = std::time(nullptr) + 3;
    const std::string t = LocalTimeText(due);
    const std::string probe = (dir_ / "fdprobe").string();
    const std::string out = (dir_ / "probe.out").string();
    std::ofstream(dir_ / "quorin.Dat", std::ios::binary)
        << "1,1,1,1,1,1,1,1,0,0,0,1,0," << t << "," << probe << "," << out
        << " hello world,Alpha\r\n"
        << "1,1,1,1,1,1,1,1,0,0,0,0,0," << t << "," << (dir_ / "no-such-program").string()
        << ",,Beta\r\n"
        << "0,1,1,1,1,1,1,1,0,0,0,1,0," << t << "," << probe << "," << out << " inactive,Gamma\r\n"
        << "1,0,0,0,0,0,0,0,0,0,0,1,0," << t << "," << probe << "," << out << " noday,Delta\r\n";

    Process q = StartQuorin("6");
    // After the due second, while the program still runs, no child is left a zombie.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out); }, 8s)) << ReadFile(dir_ / "quorin.out");
    // The program ends at once; quorin reaps it long before its own planned end.
    EXPECT_TRUE(WaitFor([&] { return Children(q.pid).empty(); }, 2s));
    EXPECT_TRUE(ZombieChildren(q.pid).empty());
    EXPECT_EQ(q.Wait(20s), 0) << ReadFile(dir_ / "quorin.out");

    const auto records = Lines(ReadFile(out));
    ASSERT_EQ(records.size(), 1u) << ReadFile(out);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(records[0], m,
                                 std::regex(R"(pid=(\d+) sid=(\d+) fds=([0-9,]*) args=(.*))")));
    EXPECT_EQ(m[1], m[2]) << "the child leads its own session";
    EXPECT_EQ(m[3], "0,1,2") << "the child inherits no descriptor";
    EXPECT_EQ(m[4], "hello|world");

    const auto log = Lines(ReadFile(dir_ / "TaskLog.Log"));
    ASSERT_EQ(log.size(), 2u);
    const std::string stamp = R"(\[\d{4} [A-Z][a-z]{2}/\d{2} )" + t + R"(\] )";
    EXPECT_TRUE(std::regex_match(log[0], std::regex(stamp + "Executed Alpha\r"))) << log[0];
    EXPECT_TRUE(std::regex_match(log[1], std::regex(stamp + "Failure Beta\r"))) << log[1];
}

TEST_F(QuorinProcess, SecondCopyEndsAtOnceAndAKilledCopyLeavesNoLock) {
    Process first = StartQuorin("30");
    ASSERT_TRUE(WaitFor([&] { return GuardListening(); }, 10s));

    Process second = StartQuorin("30");
    EXPECT_EQ(second.Wait(10s), 0);
    EXPECT_TRUE(first.Running());

    first.Kill(SIGKILL);
    first.Wait(5s);

    // The killed copy's socket file is still there, so wait until a running copy listens
    // in the guard's folder: the new copy, which holds the guard (a copy that does not
    // get it ends within moments).
    Process third = StartQuorin("8");
    ASSERT_TRUE(WaitFor([&] { return GuardHeldByARunningCopy(); }, 10s))
        << ReadFile(dir_ / "quorin.out");
    ASSERT_TRUE(third.Running()) << ReadFile(dir_ / "quorin.out");
    // The third copy holds the guard: a further copy ends at once while it runs.
    Process fourth = StartQuorin("30");
    EXPECT_EQ(fourth.Wait(10s), 0);
    EXPECT_TRUE(third.Running());
    EXPECT_EQ(third.Wait(20s), 0);
}

// The log cannot be written, each time for another real reason. Both cards due in the
// same second still run, the program goes on to its planned end, and the failure is
// reported once on standard error (there is no display to show a box on).
struct LogFault {
    const char* name;
    // Prepares the fault in the program's folder; returns the log base name to set in
    // the settings (empty: the default), or sets `skip` when the fault cannot be made.
    std::string (*make)(const fs::path& dir, std::string& skip);
};

void PrintTo(const LogFault& fault, std::ostream* os) {
    *os << fault.name;
}

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string FolderInPlace(const fs::path& dir, std::string&) {
    fs::create_directory(dir / "TaskLog.Log");
    return {};
}

std::string Immutable(const fs::path& dir, std::string& skip) {
    std::ofstream(dir / "TaskLog.Log") << "kept\r\n";
    if (!Shell("chattr +i '" + (dir / "TaskLog.Log").string() + "' 2>/dev/null"))
        skip = "chattr +i is not supported on " + dir.string();
    return {};
}

std::string FullDisk(const fs::path& dir, std::string& skip) {
    const fs::path mnt = dir / "full";
    fs::create_directory(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
        skip = "cannot mount a tmpfs here (needs root): " + std::string(std::strerror(errno));
        return {};
    }
    const int fd = ::open((mnt / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
    return (mnt / "TaskLog").string();
}

class QuorinLogFault : public QuorinProcess, public ::testing::WithParamInterface<LogFault> {
protected:
    void TearDown() override {
        Shell("chattr -i '" + (dir_ / "TaskLog.Log").string() + "' 2>/dev/null");
        ::umount2((dir_ / "full").c_str(), MNT_DETACH);
        QuorinProcess::TearDown();
    }
};

TEST_P(QuorinLogFault, DueCardsStillRunAndTheFailureIsReportedOnce) {
    std::string skip;
    const std::string base = GetParam().make(dir_, skip);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    if (!base.empty())
        std::ofstream(dir_ / "quorin.ini") << "[FILE]\r\nLogFileName=" << base << "\r\n";
    const std::string t = LocalTimeText(std::time(nullptr) + 3);
    WriteJobList({DueCard(t, "A"), DueCard(t, "B")});

    Process q = StartQuorin("6");
    EXPECT_EQ(q.Wait(20s), 0) << ReadFile(dir_ / "quorin.out");
    EXPECT_EQ(Launched(), (std::vector<std::string>{"A", "B"}));
    const std::string out = ReadFile(dir_ / "quorin.out");
    const std::string logName = (base.empty() ? (dir_ / "TaskLog").string() : base) + ".Log";
    EXPECT_EQ(Count(out, logName), 1u) << out;
    if (std::string(GetParam().name) == "FullDisk") { // no part of a line is left behind
        EXPECT_EQ(fs::file_size(logName), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, QuorinLogFault,
                         ::testing::Values(LogFault{"FolderInPlace", FolderInPlace},
                                           LogFault{"Immutable", Immutable},
                                           LogFault{"FullDisk", FullDisk}),
                         [](const auto& info) { return std::string(info.param.name); });

// Started without a display, a job list that needs a message does not stop the program:
// the message is on standard error and in the log, and the due card runs.
struct BadJobList {
    const char* name;
    const char* message;
    bool cardRuns;
};

void PrintTo(const BadJobList& list, std::ostream* os) {
    *os << list.name;
}

class QuorinBadJobList : public QuorinProcess, public ::testing::WithParamInterface<BadJobList> {};

TEST_P(QuorinBadJobList, HeadlessStartGoesOnAndSaysSoOnStandardError) {
    const BadJobList& c = GetParam();
    const std::string t = LocalTimeText(std::time(nullptr) + 3);
    std::vector<std::string> lines{
        DueCard(t, "A", c.name == std::string("BadNumber") ? "1x" : "0")};
    if (c.name == std::string("MoreThan100Lines"))
        lines.resize(130, "0,0,0,0,0,0,0,0,0,0,0,0,0,,,,");
    WriteJobList(lines);

    const bool unreadable = c.name == std::string("Unreadable");
    if (unreadable)
        ::chmod((dir_ / "quorin.Dat").c_str(), 0);
    Process q;
    if (unreadable && ::geteuid() == 0) {
        // Root reads any file: the program runs as an ordinary user.
        for (const auto& e : fs::recursive_directory_iterator(dir_)) {
            if (e.path().filename() != "quorin.Dat") {
                ASSERT_EQ(::chown(e.path().c_str(), 65534, 65534), 0);
            }
        }
        ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
        q = Start("/usr/bin/setpriv",
                  {"--reuid=65534", "--regid=65534", "--clear-groups", (dir_ / "quorin").string()},
                  dir_, Env("6"), (dir_ / "quorin.out").string());
    } else {
        q = StartQuorin("6");
    }
    EXPECT_EQ(q.Wait(20s), 0) << ReadFile(dir_ / "quorin.out");
    const std::string out = ReadFile(dir_ / "quorin.out");
    EXPECT_EQ(Count(out, c.message), 1u) << out;
    EXPECT_EQ(Count(ReadFile(dir_ / "TaskLog.Log"), c.message), 1u);
    EXPECT_EQ(Launched(), c.cardRuns ? std::vector<std::string>{"A"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Lists, QuorinBadJobList,
    ::testing::Values(BadJobList{"BadNumber", "ERROR:Irregular Parameter", true},
                      BadJobList{"MoreThan100Lines", "only the first 100", true},
                      BadJobList{"Unreadable", "Cant File Open", false}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGTERM, SIGINT and SIGHUP end the program as its exit command does, without a
// question, and the settings are written.
class QuorinSignal : public QuorinProcess, public ::testing::WithParamInterface<int> {};

TEST_P(QuorinSignal, EndsWithoutAQuestionAndWritesTheSettings) {
    std::ofstream(dir_ / "quorin.ini") << "[System]\r\nLogging=0\r\n";
    Process q = StartQuorin("120");
    ASSERT_TRUE(WaitFor([&] { return Catches(q.pid, {SIGTERM, SIGINT, SIGHUP}); }, 15s));
    q.Kill(GetParam());
    EXPECT_EQ(q.Wait(10s), 0) << ReadFile(dir_ / "quorin.out");
    const std::string ini = ReadFile(dir_ / "quorin.ini");
    EXPECT_NE(ini.find("Logging=0"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DayOption=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("JOBEnable=1"), std::string::npos) << ini;
    EXPECT_EQ(ReadFile(dir_ / "quorin.out").find("Save to JOB Card"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "quorin.Dat"));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuorinSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

// Without a window, SIGTERM and SIGINT end the run cleanly: the last examined second is
// written to the state file on the way out, later than the one written at the start.
class QuorinHeadlessSignal : public QuorinProcess, public ::testing::WithParamInterface<int> {};

TEST_P(QuorinHeadlessSignal, EndsCleanlyAndSavesTheState) {
    std::ofstream(dir_ / "quorin.ini") << "[System]\r\nRunMissed=1\r\n";
    const std::string err = (dir_ / "quorin.out").string();
    Process q = Start((dir_ / "quorin").string(), {"--headless"}, dir_, Env(""), err);
    ASSERT_TRUE(WaitFor(
        [&] { return ReadFile(err).find("running the schedule") != std::string::npos; }, 15s))
        << ReadFile(err);
    const std::string atStart = ReadFile(dir_ / "quorin.State");
    ASSERT_FALSE(atStart.empty());
    // Two seconds on, the timer has examined seconds after the one saved at the start.
    std::this_thread::sleep_for(2s);
    q.Kill(GetParam());
    EXPECT_EQ(q.Wait(10s), 0) << ReadFile(err);
    EXPECT_NE(ReadFile(err).find("quorin: ended"), std::string::npos) << ReadFile(err);
    const std::string atEnd = ReadFile(dir_ / "quorin.State");
    EXPECT_FALSE(atEnd.empty());
    EXPECT_NE(atEnd, atStart);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuorinHeadlessSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

// With a display, a job list message waits in a box while the window is being made; an
// ending signal then closes the box and ends the run with the settings written.
TEST_F(QuorinProcess, SignalWhileAStartUpBoxIsOpenEndsTheRun) {
    Xvfb x("640x480x24");
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    WriteJobList({DueCard("12:00:00", "A", "1x")});
    auto env = Env("120");
    env["QT_QPA_PLATFORM"] = "";
    env["DISPLAY"] = x.Display();
    Process q = Start((dir_ / "quorin").string(), {}, dir_, env, (dir_ / "quorin.out").string());
    const std::string findBox = "DISPLAY=" + x.Display() +
                                " xdotool search --onlyvisible --name '^Quorin$' >/dev/null 2>&1";
    ASSERT_TRUE(WaitFor([&] { return Shell(findBox); }, 15s)) << ReadFile(dir_ / "quorin.out");
    ASSERT_TRUE(Catches(q.pid, {SIGTERM}));
    q.Kill(SIGTERM);
    EXPECT_EQ(q.Wait(10s), 0) << ReadFile(dir_ / "quorin.out");
    const std::string ini = ReadFile(dir_ / "quorin.ini");
    EXPECT_NE(ini.find("JOBEnable=1"), std::string::npos) << ini;
}

} // namespace
