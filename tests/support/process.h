// Child processes and shell commands in tests: starting and watching the real programs,
// and shell commands whose output is captured (a tool's own summary lines never reach
// the test log unless a check prints them).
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

// In a forked child: sets DISPLAY to `display` (removes it when empty), removes the other
// window-system variables and runs argv, looked up in PATH when `searchPath`. Never
// returns; the child exits with 127 when argv cannot be run.
[[noreturn]] void ExecInChild(const std::vector<std::string>& argv, const std::string& display = {},
                              bool searchPath = false);

// Runs the program without a display, its output discarded; the exit code, or -1 when it
// ends on a signal or is still running after two minutes (it is then killed).
int RunProgram(const std::vector<std::string>& argv);

// Waits until `condition` holds or `limit` passes; returns the condition's last value.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// `s` as one word of a shell command line.
std::string Quote(const std::string& s);
// Runs a shell command; its exit status (-1 on a signal), its standard output and error
// in `output` (what the command redirects itself goes where it says).
int Shell(const std::string& command, std::string& output);
// Runs a shell command with its output discarded; its exit status.
int Shell(const std::string& command);
// Writes `script` to scriptFile and runs it with Python 3 and the one argument `arg`; its
// exit status, its standard output and error in `output`.
int RunPython(const std::string& script, const std::string& scriptFile, const std::string& arg,
              std::string& output);
// Runs a shell command; its standard output (standard error is discarded).
std::string Capture(const std::string& command);

// Children of `parent`, running or ended and not yet reaped.
std::vector<pid_t> Children(pid_t parent);
// Children of `parent` in the zombie state (ended, not reaped).
std::vector<pid_t> ZombieChildren(pid_t parent);
// A fresh folder below the temporary folder.
std::filesystem::path MakeTempDir(const std::string& prefix);
// The local time of day of t as the programs write it, "hh:mm:ss".
std::string LocalTimeText(std::time_t t);
// libfaketime's preload library (LD_PRELOAD, with FAKETIME set): the program itself then
// runs with the fake clock, and a signal sent to it reaches it (the faketime wrapper
// would stand in between). Empty when it is not installed.
std::string FaketimeLibrary();
// Copies quorin and the libraries beside it from the build into dir (settings, job list
// and log live beside the executable, so a test runs its own copy).
void CopyQuorin(const std::filesystem::path& dir);
// The same with dorvane beside quorin, for a card that runs the worker.
void CopyQuorinAndDorvane(const std::filesystem::path& dir);

} // namespace qd::test
