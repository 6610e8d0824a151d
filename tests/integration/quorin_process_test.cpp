// Runs the real quorin program offscreen in a scratch folder with a prepared job list.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "processutil.h"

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
    bool GuardListening() const {
        for (const auto& e : fs::directory_iterator(dir_ / "run", fs::directory_options::none))
            if (fs::is_socket(e.path()) || fs::is_directory(e.path()))
                return true;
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
    std::this_thread::sleep_for(500ms);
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

    // The killed copy's socket file is still there, so wait on the new copy itself: a
    // copy that does not get the guard ends within moments.
    Process third = StartQuorin("8");
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(third.Running()) << ReadFile(dir_ / "quorin.out");
    // The third copy holds the guard: a further copy ends at once while it runs.
    Process fourth = StartQuorin("30");
    EXPECT_EQ(fourth.Wait(10s), 0);
    EXPECT_TRUE(third.Running());
    EXPECT_EQ(third.Wait(20s), 0);
}

} // namespace
