// Starting and watching the real programs from tests.
#pragma once
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qd::test {

struct Process {
    pid_t pid = -1;
    bool Running();
    // Waits up to `limit` for the exit; returns the exit code, or -1 on time-out or signal.
    int Wait(std::chrono::milliseconds limit);
    void Kill(int signal);
};

// Starts `program` with `args` in `cwd`, with the environment changed by `env` (an empty
// value removes the variable); standard output and error go to `outputFile` when given.
Process Start(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& cwd, const std::map<std::string, std::string>& env,
              const std::string& outputFile = {});

// Waits until `condition` holds or `limit` passes; returns the condition's last value.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

std::string ReadFile(const std::filesystem::path& path);
// Children of `parent` in the zombie state.
std::vector<pid_t> ZombieChildren(pid_t parent);
// A fresh folder below the temporary folder.
std::filesystem::path MakeTempDir(const std::string& prefix);
// The local time of day of t as the programs write it, "hh:mm:ss".
std::string LocalTimeText(std::time_t t);
// Copies quorin and the libraries beside it from the build into dir (settings, job list
// and log live beside the executable, so a test runs its own copy).
void CopyQuorin(const std::filesystem::path& dir);

} // namespace qd::test
