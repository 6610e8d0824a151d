// A process that saves the job list in a loop is killed at arbitrary moments; the file
// it leaves is always one whole version, never a truncated or empty one.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(AtomicSave, KilledWriterNeverLeavesAPartialJobList) {
    const fs::path dir = fs::temp_directory_path() / ("quorin-atomic-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "quorin.Dat";
    const std::string loop = std::string(QD_BIN_DIR) + "/../tests-bin/saveloop";
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delay(1, 40);

    for (int round = 0; round < 60; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl(loop.c_str(), loop.c_str(), file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer must still be running when killed";
        if (!fs::exists(file))
            continue; // killed before its first save finished
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        ASSERT_EQ(std::count(s.begin(), s.end(), '\n'), 100) << "round " << round;
        const bool allA = s.find("note B") == std::string::npos;
        const bool allB = s.find("note A") == std::string::npos;
        ASSERT_TRUE(allA != allB) << "a mix of two versions in round " << round;
        ASSERT_NE(s.find(allA ? "note A 99\r\n" : "note B 99\r\n"), std::string::npos);
    }
    fs::remove_all(dir);
}
