// The real quorin, offscreen and --headless, learning how the programs its cards start
// end: a hundred cards due in one second, a status of 3, a signal, a megabyte of output
// beside a card due the second after, the result lines in the log only when asked, the
// runs file, and the notice of a failed run received by a scripted notification server.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/files.h"
#include "support/process.h"

using namespace qd::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

std::string UtcText(std::time_t t, const char* format) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

// A job list line: every day at `time`, the program with its argument (if any).
std::string Card(const std::string& time, const std::string& program, const std::string& argument,
                 const std::string& note) {
    return std::string("1,1,1,1,1,1,1,1,0,0,0,") + (argument.empty() ? "0" : "1") + ",0," + time +
           "," + program + "," + argument + "," + note + "\r\n";
}

class RunResults : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("quorin-runs");
        ASSERT_FALSE(dir_.empty());
        CopyQuorin(dir_);
        fs::create_directory(dir_ / "run");
        chmod((dir_ / "run").c_str(), 0700);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const { return ReadFile(dir_ / name); }

    std::map<std::string, std::string> Env() const {
        return {{"TZ", "UTC"},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"DBUS_SESSION_BUS_ADDRESS", ""},
                {"QUORIN_QUIT_AFTER", ""}};
    }

    fs::path dir_;
};

} // namespace

TEST_F(RunResults, EveryRunsEndIsKnownInTheWindowAndWithoutOne) {
    for (bool headless : {true, false}) {
        for (bool logResults : {true, false}) {
            const std::string mode = std::string(headless ? "headless" : "window") +
                                     (logResults ? ", results logged" : ", results not logged");
            SCOPED_TRACE(mode);
            for (const char* old : {"TaskLog.Log", "quorin.Runs", "quorin.State", "quorin.err"})
                fs::remove(dir_ / old);
            fs::remove_all(dir_ / "output");
            // Due a few seconds from now, once the program is surely up.
            const std::time_t due = std::time(nullptr) + 4;
            const std::string at = UtcText(due, "%H:%M:%S");
            std::string list =
                Card(at, "/bin/true", "", "ok") +
                Card(at, "/bin/sh", "-c \"echo out; echo err >&2; exit 3\"", "three") +
                Card(at, "/bin/sh", "-c \"kill -KILL $$\"", "killed") +
                Card(at, "/bin/sh", "-c \"yes line | head -c 1048575\"", "mega") +
                Card(UtcText(due + 1, "%H:%M:%S"), "/bin/true", "", "next second");
            for (int i = 6; i <= 100; ++i)
                list += Card(at, "/bin/true", "", "card " + std::to_string(i));
            Write("quorin.Dat", list);
            Write("quorin.ini", std::string("[System]\r\nKeepOutput=1\r\nNotifyFailures=0\r\n") +
                                    (logResults ? "LogResults=1\r\n" : ""));
            auto env = Env();
            env["QUORIN_QUIT_AFTER"] = std::to_string(due + 4 - std::time(nullptr));
            const std::string err = (dir_ / "quorin.err").string();
            Process p = Start((dir_ / "quorin").string(),
                              headless ? std::vector<std::string>{"--headless"}
                                       : std::vector<std::string>{},
                              dir_, env, err);
            EXPECT_EQ(p.Wait(60s), 0) << ReadFile(err);

            const std::string log = Read("TaskLog.Log");
            const std::string stamp = UtcText(due, "[%Y %b/%d %H:%M:%S] ");
            EXPECT_EQ(CountOf(log, "] Executed "), 100) << log;
            if (logResults) {
                EXPECT_EQ(CountOf(log, "] Finished "), 100) << log;
                // A hundred programs started at once on a busy machine may take a second.
                for (const char* line :
                     {"Finished ok: exit 0 after [01] s", "Finished three: exit 3 after [01] s",
                      "Finished killed: killed by SIGKILL after [01] s",
                      "Finished card 100: exit 0 after [01] s"})
                    EXPECT_TRUE(std::regex_search(log, std::regex(line))) << line << "\n" << log;
                if (headless) {
                    EXPECT_NE(ReadFile(err).find("Finished three: exit 3 after"),
                              std::string::npos);
                }
            } else {
                EXPECT_EQ(CountOf(log, "Finished "), 0) << log;
            }

            // Every result recorded, in the runs file beside the job list.
            const std::string runs = Read("quorin.Runs");
            EXPECT_EQ(CountOf(runs, "\n"), 100) << runs;
            std::set<int> cards;
            std::istringstream in(runs);
            for (std::string line; std::getline(in, line);) {
                int card = 0, how = -1, code = -1;
                long long start = 0, end = 0, duration = 0;
                ASSERT_EQ(std::sscanf(line.c_str(), "%d %lld %lld %lld %d %d", &card, &start, &end,
                                      &duration, &how, &code),
                          6)
                    << line;
                cards.insert(card);
                const int wantHow = card == 3 ? 2 : 1;
                const int wantCode = card == 2 ? 3 : card == 3 ? 9 : 0;
                EXPECT_EQ(how, wantHow) << line;
                EXPECT_EQ(code, wantCode) << line;
            }
            EXPECT_EQ(cards.size(), 100u);

            // The output: headed and ended, the megabyte bounded with its end kept.
            const std::string three = Read("output/card-002.log");
            EXPECT_TRUE(std::regex_match(
                three,
                std::regex("==== Run of three started " + UtcText(due, "%Y/%m/%d %H:%M:%S") +
                           " ====\nout\nerr\n==== Ended [0-9/]+ [0-9:]+: exit 3 after [01] s "
                           "====\n")))
                << three;
            const std::string mega = Read("output/card-004.log");
            EXPECT_LE(mega.size(), 256u * 1024u);
            EXPECT_GT(mega.size(), 200u * 1024u);
            EXPECT_NE(mega.find("earlier bytes dropped]\n"), std::string::npos);
            EXPECT_NE(mega.find("line\n==== Ended "), std::string::npos);
        }
    }
}

TEST_F(RunResults, AFailedRunIsNoticedAndAGoodOneIsNot) {
    const std::string session = [] {
        std::string out;
        Shell("command -v dbus-run-session", out);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }();
    if (session.empty())
        GTEST_SKIP() << "dbus-run-session is needed (scripts/setup.sh installs dbus)";
    const std::time_t due = std::time(nullptr) + 4;
    const std::string at = UtcText(due, "%H:%M:%S");
    // Beside them a megabyte of output, and a card due the second after it starts.
    Write("quorin.Dat", Card(at, "/bin/true", "", "fine") +
                            Card(at, "/bin/sh", "-c \"echo first; echo oops; exit 3\"", "bad") +
                            Card(at, "/bin/sh", "-c \"yes line | head -c 1048575\"", "mega") +
                            Card(UtcText(due + 1, "%H:%M:%S"), "/bin/true", "", "next second") +
                            Card(at, "/bin/sh", "-c \"sleep 6; echo > survived\"", "survivor"));
    Write("quorin.ini", "[System]\r\nKeepOutput=1\r\n");
    auto env = Env();
    // Quorin ends by itself a little after the runs.
    env["QUORIN_QUIT_AFTER"] = std::to_string(due + 3 - std::time(nullptr));
    const std::string out = (dir_ / "session.out").string();
    Process p = Start(session,
                      {"--", (fs::path(QD_TESTS_BIN_DIR) / "notifyserver").string(),
                       (dir_ / "notices.txt").string(), "0", "--", (dir_ / "quorin").string(),
                       "--headless"},
                      dir_, env, out);
    EXPECT_EQ(p.Wait(120s), 0) << ReadFile(out);
    // The timer kept its second while the megabyte was written.
    EXPECT_NE(
        Read("TaskLog.Log").find(UtcText(due + 1, "[%Y %b/%d %H:%M:%S] ") + "Executed next second"),
        std::string::npos)
        << Read("TaskLog.Log");
    EXPECT_LE(fs::file_size(dir_ / "output/card-003.log"), 256u * 1024u);
    // A program still running when Quorin ends runs on, and the runs file says it was
    // going (the next start shows it as ended while Quorin was not running).
    EXPECT_TRUE(WaitFor([&] { return fs::exists(dir_ / "survived"); }, 20s));
    EXPECT_NE(Read("quorin.Runs").find("5 "), std::string::npos);
    EXPECT_TRUE(std::regex_search(Read("quorin.Runs"), std::regex("(^|\n)5 [0-9]+ 0 0 0 0\r?\n")))
        << Read("quorin.Runs");
    EXPECT_EQ(
        Read("notices.txt"),
        "Quorin|Quorin: bad failed|The card \"bad\" ended: exit 3 after 0 s. / first / oops\n")
        << ReadFile(out);
}
