/*
 * Starts, waits for and kills child processes for the tests, runs shell commands and Python
 * scripts with their output captured, finds a process's children through /proc, and copies built
 * programs into a folder. Start forks and execs with a merged environment and returns a Process
 * holding the pid. Wait sets that pid to -1 once it reaps the child, after which Running and Kill
 * do nothing. RunProgram chains fork, ExecInChild and a bounded Wait, and kills the child once the
 * limit has passed. Shell, Capture and RunPython all go through ReadCommand, which wraps popen.
 */
#include "support/process.h"

#include "support/files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <initializer_list>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qd::test {

// A call that finds the child ended reaps it without clearing pid, so that child's exit status is
// no longer available to a later Wait.
bool Process::Running() {
    if (pid <= 0)
        return false;
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    return r == 0;
}

// Polls every 20 ms, so a 100 ms limit gives about five polls. It returns the exit code, or -1
// when the child died by a signal, when waitpid fails or when the limit passes; only a successful
// reap clears pid.
int Process::Wait(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (r < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void Process::Kill(int signal) {
    if (pid > 0)
        ::kill(pid, signal);
}

// The child gets the parent's environment merged with env, where an empty value removes a
// variable: {"HOME": ""} drops HOME.
Process Start(const std::string& program, const std::vector<std::string>& args,
              const std::filesystem::path& cwd, const std::map<std::string, std::string>& env,
              const std::string& outputFile) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos)
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
        if (v.empty())
            vars.erase(k);
        else
            vars[k] = v;
    }
    // The strings are built before fork, so the child only has to take pointers into them.
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : vars)
        envStrings.push_back(k + "=" + v);

    Process p;
    p.pid = fork();
    if (p.pid == 0) {
        // In the child, 126 means chdir failed and 127 means execve failed. execve takes program
        // as a path and does no PATH search.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        if (!outputFile.empty()) {
            const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            // If the file cannot be opened, the child keeps the parent's output streams. O_APPEND
            // lets several runs share one log.
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
                close(fd);
            }
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // In the parent, p.pid is the child's pid, or -1 when fork failed.
    return p;
}

void ExecInChild(const std::vector<std::string>& argv, const std::string& display,
                 bool searchPath) {
    // DISPLAY is set or removed, and the Wayland and Qt platform variables are removed, so that
    // only DISPLAY is left to choose the display.
    if (display.empty())
        ::unsetenv("DISPLAY");
    else
        ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // With searchPath, execvp finds a bare name through PATH; otherwise argv[0] must be a path.
    // Both return only on failure, which exits with 127.
    if (searchPath)
        ::execvp(args[0], args.data());
    else
        ::execv(args[0], args.data());
    ::_exit(127);
}

int RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child's standard input, output and error all go to /dev/null.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ExecInChild(argv);
    }
    Process child{pid};
    // Wait also returns -1 when the limit passes; the Running check then kills the child and reaps
    // it.
    const int code = child.Wait(std::chrono::seconds(120));
    if (child.Running()) { // past the limit
        child.Kill(SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return code;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // One last check after the limit, so that a condition which became true during the final sleep
    // still counts.
    return condition();
}

// Wraps the text in single quotes for sh. Each embedded quote closes the quoting, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

namespace {

// Runs `command` through the shell with its standard output read into `output`.
int ReadCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        output.append(buf, n);
    const int status = ::pclose(p);
    // pclose gives the shell's wait status; death by a signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The command runs in a subshell, so that its own redirections come first.
int Shell(const std::string& command, std::string& output) {
    // Standard error joins output. The newline before ")" keeps a command that ends in a # comment
    // from swallowing the closing parenthesis.
    return ReadCommand("(" + command + "\n) 2>&1", output);
}

int RunPython(const std::string& script, const std::string& scriptFile, const std::string& arg,
              std::string& output) {
    WriteFile(scriptFile, script);
    // The system's own interpreter starts far faster than a version manager's shim.
    const std::string python =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return Shell(python + " " + Quote(scriptFile) + " " + Quote(arg), output);
}

int Shell(const std::string& command) {
    std::string ignored;
    return Shell(command, ignored);
}

std::string Capture(const std::string& command) {
    std::string out;
    // Standard error and the exit status are both dropped.
    ReadCommand("(" + command + "\n) 2>/dev/null", out);
    return out;
}

namespace {

// The children of `parent` whose state passes `wanted`, from /proc.
template <class Wanted> std::vector<pid_t> ChildrenIn(pid_t parent, Wanted wanted) {
    std::vector<pid_t> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only the numeric names under /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string stat = ReadFile(entry.path() / "stat");
        // The command name sits in parentheses and may hold spaces or ')', so the last ')' is
        // used. In "42 (a b) S 1 ...", the state is 'S' and the ppid is 1. A process that vanished
        // reads as "" and is skipped.
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && wanted(state))
            out.push_back(std::stoi(name));
    }
    return out;
}

} // namespace

std::vector<pid_t> Children(pid_t parent) {
    return ChildrenIn(parent, [](char) { return true; });
}

std::vector<pid_t> ZombieChildren(pid_t parent) {
    return ChildrenIn(parent, [](char state) { return state == 'Z'; });
}

std::filesystem::path MakeTempDir(const std::string& prefix) {
    std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // An empty path means the folder could not be made.
    if (!mkdtemp(templ.data()))
        return {};
    return templ;
}

std::string LocalTimeText(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    // "%H:%M:%S" in local time, such as 09:05:07; eight characters fit in buf.
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

namespace {

// Copies the named programs and every library of the build into dir.
void CopyBuilt(const std::filesystem::path& dir, std::initializer_list<const char*> programs) {
    // copy_file with default options throws when dir already holds a file of the same name.
    for (const auto& entry : std::filesystem::directory_iterator(QD_BIN_DIR)) {
        const std::string name = entry.path().filename();
        if (std::find(programs.begin(), programs.end(), name) != programs.end() ||
            entry.path().extension() == ".so")
            std::filesystem::copy_file(entry.path(), dir / name);
    }
}

} // namespace

void CopyQuorin(const std::filesystem::path& dir) {
    CopyBuilt(dir, {"quorin"});
}

void CopyQuorinAndDorvane(const std::filesystem::path& dir) {
    CopyBuilt(dir, {"quorin", "dorvane"});
}

// Looks directly under each folder in /usr/lib for faketime/libfaketimeMT.so.1; gives "" when none
// is found, and filesystem errors are ignored.
std::string FaketimeLibrary() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib", ec)) {
        const std::filesystem::path lib = e.path() / "faketime" / "libfaketimeMT.so.1";
        if (std::filesystem::exists(lib, ec))
            return lib.string();
    }
    return {};
}

} // namespace qd::test
