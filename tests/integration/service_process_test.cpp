// The real quorin and dorvane as a service would run them: quorin --headless under
// libfaketime across two runs (missed cards), its end on SIGTERM, quorin
// --export-systemd, and the desktop notices of failures received by a scripted
// notification server on a real dbus-daemon (dbus-run-session).
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "support/files.h"
#include "support/process.h"

using namespace qd::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The full path of a tool along PATH, or "".
std::string Tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

class ServiceProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("quorin-service");
        ASSERT_FALSE(dir_.empty());
        // Settings, job list, state and log live beside each copy of the programs.
        CopyQuorinAndDorvane(dir_);
        fs::create_directory(dir_ / "run");
        chmod((dir_ / "run").c_str(), 0700);
    }
    void TearDown() override { fs::remove_all(dir_); }

    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const { return ReadFile(dir_ / name); }

    std::map<std::string, std::string> Env(const std::string& zone) const {
        // A display is there, and the headless run must not use it.
        return {{"TZ", zone},
                {"DISPLAY", ":99"},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"QUORIN_QUIT_AFTER", ""}};
    }

    // Runs quorin --headless with the clock starting at `start` (local time of `zone`)
    // until it has run its missed cards, then ends it with SIGTERM; returns its
    // standard error.
    std::string RunHeadlessAt(const std::string& zone, const std::string& start) {
        const std::string out = (dir_ / "quorin.err").string();
        fs::remove(out);
        auto env = Env(zone);
        env["LD_PRELOAD"] = FaketimeLibrary();
        env["FAKETIME"] = "@" + start;
        Process p = Start((dir_ / "quorin").string(), {"--headless"}, dir_, env, out);
        EXPECT_TRUE(WaitFor(
            [&] { return ReadFile(out).find("running the schedule") != std::string::npos; }, 60s))
            << ReadFile(out);
        p.Kill(SIGTERM);
        EXPECT_EQ(p.Wait(60s), 0);
        const std::string err = ReadFile(out);
        EXPECT_NE(err.find("quorin: ended"), std::string::npos) << err;
        return err;
    }

    fs::path dir_;
};

} // namespace

TEST_F(ServiceProcess, HeadlessRunsMissedCardsBetweenTwoRunsUnderFaketime) {
    if (FaketimeLibrary().empty())
        GTEST_SKIP() << "faketime is needed (scripts/setup.sh installs it)";
    struct Run {
        const char* start;  // local time of the fake clock
        bool runMissed;     // the "Run missed cards" setting
        const char* missed; // the log line expected from this run, or "" for none
    };
    struct Sequence {
        const char* zone;
        std::vector<Run> runs;
    } sequences[] = {
        {"UTC",
         {
             // A first start without a state file runs nothing missed.
             {"2026-12-16 01:00:00", true, ""},
             // Missed once.
             {"2026-12-16 03:00:00", true, "Executed Nightly (missed 2026 Dec/16 02:00:00)"},
             // Missed five times: runs once.
             {"2026-12-21 03:00:00", true, "Executed Nightly (missed 2026 Dec/21 02:00:00)"},
             // Due only before the second the last run recorded.
             {"2026-12-21 04:00:00", true, ""},
             // The setting off runs nothing.
             {"2026-12-23 03:00:00", false, ""},
         }},
        // Spring forward in Berlin: 02:00 never shows on the wall clock, yet it lies
        // between the two runs.
        {"Europe/Berlin",
         {
             {"2026-03-29 01:50:00", true, ""},
             {"2026-03-29 03:10:00", true, "Executed Nightly (missed 2026 Mar/29 02:00:00)"},
         }},
    };
    for (const Sequence& seq : sequences) {
        fs::remove(dir_ / "quorin.State");
        fs::remove(dir_ / "TaskLog.Log");
        Write("quorin.Dat", "1,1,1,1,1,1,1,1,0,0,0,0,0,02:00:00,/bin/true,,Nightly\r\n");
        for (const Run& run : seq.runs) {
            Write("quorin.ini",
                  std::string("[System]\r\nRunMissed=") + (run.runMissed ? "1" : "0") + "\r\n");
            const std::string before = Read("TaskLog.Log");
            RunHeadlessAt(seq.zone, run.start);
            const std::string added = Read("TaskLog.Log").substr(before.size());
            if (*run.missed) {
                EXPECT_NE(added.find(std::string("] ") + run.missed + "\r\n"), std::string::npos)
                    << seq.zone << " " << run.start << "\n"
                    << added;
            }
            EXPECT_EQ(CountOf(added, "Executed"), *run.missed ? 1 : 0)
                << seq.zone << " " << run.start << "\n"
                << added;
        }
    }
}

TEST_F(ServiceProcess, ExportSystemdWritesUnitsOrSaysWhyNot) {
    Write("quorin.Dat", "1,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,Weekly\r\n"
                        "1,0,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,No day\r\n");
    Write("quorin.ini", "[System]\r\nRunMissed=1\r\n");
    Write("blocker", "a file where a folder is asked for");
    struct Case {
        std::string folder;
        int status;
        std::vector<std::string> files;
    } cases[] = {
        {(dir_ / "units").string(), 0, {"quorin-card-001.service", "quorin-card-001.timer"}},
        {(dir_ / "blocker" / "units").string(), 1, {}},
    };
    for (const Case& c : cases) {
        const std::string out = (dir_ / "export.out").string();
        Process p = Start((dir_ / "quorin").string(), {"--export-systemd", c.folder}, dir_,
                          Env("UTC"), out);
        EXPECT_EQ(p.Wait(60s), c.status) << ReadFile(out);
        const std::string text = ReadFile(out);
        EXPECT_NE(text.find("no units for line 002 (No day): never due"), std::string::npos)
            << text;
        if (c.status != 0) {
            EXPECT_NE(text.find("quorin: cannot write the units"), std::string::npos) << text;
        }
        std::vector<std::string> files;
        if (fs::is_directory(c.folder))
            for (const auto& e : fs::directory_iterator(c.folder))
                files.push_back(e.path().filename());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
    }
    EXPECT_NE(Read("units/quorin-card-001.timer").find("Persistent=true\n"), std::string::npos);
}

TEST_F(ServiceProcess, FailuresReachTheNotificationServer) {
    if (Tool("dbus-run-session").empty())
        GTEST_SKIP() << "dbus-run-session is needed (scripts/setup.sh installs dbus)";
    // A card that was due an hour ago names a program that does not exist; the state
    // file says quorin last looked two hours ago, so the card runs at start and fails.
    const std::time_t now = std::time(nullptr);
    auto local = [](std::time_t t, const char* fmt) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, fmt, &tm);
        return std::string(buf);
    };
    const std::string dueTime = local(now - 3600, "%H:%M:%S");
    const std::string state = local(now - 7200, "%Y/%m/%d %H:%M:%S");
    const std::string quorinNotice =
        "Quorin|Quorin: Broken job failed|The card \"Broken job\" could not be started: "
        "/no/such/program --now";
    const std::string dorvaneNotice =
        "Dorvane|Dorvane: JOB failure|File Copy missing.txt to copy.txt / ";
    struct Case {
        const char* name;
        bool server;
        bool notify; // the program's "Notify failures"
        std::vector<std::string> argv;
        int status;
        std::string notice; // expected prefix of the one line received, or "" for none
    } cases[] = {
        {"quorin", true, true, {"quorin", "--headless"}, 0, quorinNotice},
        {"quorin, notices off", true, false, {"quorin", "--headless"}, 0, ""},
        {"dorvane", true, true, {"dorvane", "exec", "exit"}, 1, dorvaneNotice},
        {"dorvane, notices off", true, false, {"dorvane", "exec", "exit"}, 1, ""},
        {"dorvane, no server", false, true, {"dorvane", "exec", "exit"}, 1, ""},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "notices.txt");
        Write("quorin.Dat",
              "1,1,1,1,1,1,1,1,0,0,0,0,0," + dueTime + ",/no/such/program --now,,Broken job\r\n");
        Write("quorin.State", state + "\r\n");
        Write("quorin.ini", std::string("[System]\r\nRunMissed=1\r\nNotifyFailures=") +
                                (c.notify ? "1" : "0") + "\r\n");
        Write("dorvane.ini",
              "[System]\r\nJobKind=0\r\nSourceFile=" + (dir_ / "missing.txt").string() +
                  "\r\nDistFile=" + (dir_ / "copy.txt").string() +
                  "\r\nNotifyFailures=" + (c.notify ? "1" : "0") + "\r\n");
        std::vector<std::string> args{"--"};
        if (c.server)
            args.insert(args.end(), {(fs::path(QD_TESTS_BIN_DIR) / "notifyserver").string(),
                                     (dir_ / "notices.txt").string(),
                                     // quorin runs on until the notice; dorvane ends
                                     c.argv[0] == "quorin" ? "1" : "0", "--"});
        args.push_back((dir_ / c.argv[0]).string());
        args.insert(args.end(), c.argv.begin() + 1, c.argv.end());
        auto env = Env("UTC");
        env["DBUS_SESSION_BUS_ADDRESS"] = "";
        // Without a notice to wait for, quorin ends by itself after a while.
        env["QUORIN_QUIT_AFTER"] = c.notice.empty() ? "3" : "";
        env["QT_QPA_PLATFORM"] = "offscreen";
        const std::string out = (dir_ / "session.out").string();
        Process p = Start(Tool("dbus-run-session"), args, dir_, env, out);
        EXPECT_EQ(p.Wait(120s), c.status) << c.name << "\n" << ReadFile(out);
        const std::string notices = ReadFile(dir_ / "notices.txt");
        if (c.notice.empty()) {
            EXPECT_EQ(notices, "") << c.name;
        } else {
            EXPECT_EQ(CountOf(notices, "\n"), 1) << c.name << "\n" << notices;
            EXPECT_EQ(notices.rfind(c.notice, 0), 0u) << c.name << "\n" << notices;
        }
    }
}

TEST_F(ServiceProcess, ASilentNotificationServerDelaysNoCard) {
    if (Tool("dbus-run-session").empty())
        GTEST_SKIP() << "dbus-run-session is needed (scripts/setup.sh installs dbus)";
    auto utc = [](std::time_t t, const char* fmt) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, fmt, &tm);
        return std::string(buf);
    };
    // The seconds of the day of a log line's "[yyyy Mmm/dd hh:mm:ss] message".
    auto stampOf = [](const std::string& log, const std::string& message) -> int {
        std::smatch m;
        const std::regex line(R"(\[\d{4} \w{3}/\d\d (\d\d):(\d\d):(\d\d)\] )" + message +
                              "[^\r]*\r");
        if (!std::regex_search(log, m, line))
            return -1;
        return std::stoi(m[1]) * 3600 + std::stoi(m[2]) * 60 + std::stoi(m[3]);
    };
    struct Case {
        const char* name;
        std::vector<std::string> args; // quorin's
        bool missed; // the cards were due before the start; otherwise due while running
    } cases[] = {
        {"window, due while running", {}, false},
        {"window, missed at start", {}, true},
        {"headless, due while running", {"--headless"}, false},
        {"headless, missed at start", {"--headless"}, true},
    };
    for (const Case& c : cases) {
        fs::remove(dir_ / "notices.txt");
        fs::remove(dir_ / "touched");
        fs::remove(dir_ / "TaskLog.Log");
        fs::remove(dir_ / "quorin.State");
        const std::time_t now = std::time(nullptr);
        // Due a few seconds after the start, or an hour ago with the last look two hours
        // ago.
        const std::string due = utc(c.missed ? now - 3600 : now + 4, "%H:%M:%S");
        if (c.missed)
            Write("quorin.State", utc(now - 7200, "%Y/%m/%d %H:%M:%S") + "\r\n");
        std::string cards;
        for (int i = 1; i <= 3; ++i)
            cards += "1,1,1,1,1,1,1,1,0,0,0,0,0," + due + ",/no/such/program" + std::to_string(i) +
                     ",,Broken " + std::to_string(i) + "\r\n";
        cards += "1,1,1,1,1,1,1,1,0,0,0,1,0," + due + "," + Tool("touch") + "," +
                 (dir_ / "touched").string() + ",Touch\r\n";
        Write("quorin.Dat", cards);
        Write("quorin.ini", "[System]\r\nRunMissed=1\r\nNotifyFailures=1\r\n");
        // The server takes the three notices, answers none, and then ends quorin.
        std::vector<std::string> args{"--",
                                      (fs::path(QD_TESTS_BIN_DIR) / "notifyserver").string(),
                                      "--silent",
                                      (dir_ / "notices.txt").string(),
                                      "3",
                                      "--",
                                      (dir_ / "quorin").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto env = Env("UTC");
        env["DBUS_SESSION_BUS_ADDRESS"] = "";
        env["QT_QPA_PLATFORM"] = "offscreen";
        env["DISPLAY"] = "";
        const std::string out = (dir_ / "session.out").string();
        Process p = Start(Tool("dbus-run-session"), args, dir_, env, out);
        EXPECT_EQ(p.Wait(120s), 0) << c.name << "\n" << ReadFile(out);
        const std::string log = Read("TaskLog.Log");
        EXPECT_TRUE(fs::exists(dir_ / "touched")) << c.name << "\n" << log;
        EXPECT_EQ(CountOf(Read("notices.txt"), "\n"), 3) << c.name << "\n" << Read("notices.txt");
        const int first = stampOf(log, "Failure Broken 1");
        const int touch = stampOf(log, "Executed Touch");
        ASSERT_GE(first, 0) << c.name << "\n" << log;
        ASSERT_GE(touch, 0) << c.name << "\n" << log;
        if (c.missed) {
            // The four run one after the other at the start: the last within a second
            // of the first.
            EXPECT_LE(touch - first, 1) << c.name << "\n" << log;
        } else {
            const int dueSecond = std::stoi(due.substr(0, 2)) * 3600 +
                                  std::stoi(due.substr(3, 2)) * 60 + std::stoi(due.substr(6, 2));
            EXPECT_EQ(first, dueSecond) << c.name << "\n" << log;
            EXPECT_EQ(touch, dueSecond) << c.name << "\n" << log;
        }
    }
}
