#include "platform/winexec.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qd {
namespace {

constexpr UINT kStarted = 33;
constexpr UINT kOutOfResources = 0;
constexpr UINT kFileNotFound = 2;
constexpr UINT kAccessDenied = 5;
constexpr UINT kBadFormat = 11;

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

// The first position from i on that is not a blank or a tab; s.size() when none is.
size_t SkipSpaces(const std::string& s, size_t i) {
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    return i;
}

// The argument rules after the program word: blanks and tabs separate words, quotes
// group, 2n backslashes before a quote give n backslashes and a delimiter, 2n+1 give n
// backslashes and a literal quote; other backslashes are literal.
void SplitArguments(const std::string& s, size_t i, std::vector<std::string>& words) {
    const size_t n = s.size();
    for (;;) {
        i = SkipSpaces(s, i);
        if (i >= n)
            return;
        std::string word;
        bool quoted = false;
        while (i < n && (quoted || !IsSpace(s[i]))) {
            if (s[i] == '\\') {
                size_t count = 0;
                while (i < n && s[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && s[i] == '"') {
                    word.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        word += '"';
                        ++i;
                    }
                    // An even count leaves the quote to be read as a delimiter.
                } else {
                    word.append(count, '\\');
                }
                continue;
            }
            if (s[i] == '"') {
                quoted = !quoted;
                ++i;
                continue;
            }
            word += s[i++];
        }
        words.push_back(std::move(word));
    }
}

// The program word: up to the first blank outside quotes; quotes are removed and
// backslashes are always literal. Returns the index just past the word.
size_t ProgramWord(const std::string& s, size_t i, std::string& word) {
    bool quoted = false;
    while (i < s.size() && (quoted || !IsSpace(s[i]))) {
        if (s[i] == '"')
            quoted = !quoted;
        else
            word += s[i];
        ++i;
    }
    return i;
}

enum class Lookup { Found, Directory, NotFound };

// A name with '/' is a path; a bare name is looked up along PATH, preferring an
// executable file; a file found without execute rights is still returned so that
// starting it reports "access denied".
Lookup Resolve(const std::string& name, std::string& path) {
    if (name.empty())
        return Lookup::NotFound;
    struct stat st;
    if (name.find('/') != std::string::npos) {
        if (stat(name.c_str(), &st) != 0)
            return Lookup::NotFound;
        path = name;
        return S_ISDIR(st.st_mode) ? Lookup::Directory : Lookup::Found;
    }
    const char* env = std::getenv("PATH");
    const std::string search = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::string nonExecutable;
    bool sawDirectory = false;
    size_t start = 0;
    for (;;) {
        const size_t colon = search.find(':', start);
        std::string dir =
            search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty())
            dir.push_back('.'); // an empty entry is the current folder
        const std::string candidate = dir + "/" + name;
        if (stat(candidate.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                sawDirectory = true;
            } else if (access(candidate.c_str(), X_OK) == 0) {
                path = candidate;
                return Lookup::Found;
            } else if (nonExecutable.empty()) {
                nonExecutable = candidate;
            }
        }
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (!nonExecutable.empty()) {
        path = nonExecutable;
        return Lookup::Found;
    }
    return sawDirectory ? Lookup::Directory : Lookup::NotFound;
}

UINT CodeOfErrno(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return kAccessDenied;
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return kOutOfResources;
    default:
        return kBadFormat; // ENOEXEC and the other "cannot run this file" answers
    }
}

// Closes every descriptor from `from` up to `to` (inclusive); async-signal-safe.
void CloseRange(unsigned from, unsigned to, int maxFd) {
    if (from > to)
        return;
#ifdef SYS_close_range
    if (syscall(SYS_close_range, from, to, 0) == 0)
        return;
#endif
    for (unsigned fd = from; fd <= to && fd < static_cast<unsigned>(maxFd); ++fd)
        close(static_cast<int>(fd));
}

void WriteErrno(int fd, int err) {
    const char* p = reinterpret_cast<const char*>(&err);
    size_t left = sizeof err;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Runs in the grandchild between fork and exec: only async-signal-safe calls.
// `outFd` >= 0: standard output and error go there instead of /dev/null.
[[noreturn]] void ExecChild(const char* path, char* const* argv, int errFd, int outFd, int maxFd) {
    setsid();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction sa;
        if (sigaction(sig, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            sigaction(sig, &dfl, nullptr);
        }
    }
    const int null = open("/dev/null", O_RDWR);
    if (null < 0) {
        WriteErrno(errFd, errno);
        _exit(127);
    }
    for (int fd = 0; fd <= 2; ++fd) {
        const int from = fd > 0 && outFd >= 0 ? outFd : null;
        if (from != fd && dup2(from, fd) < 0) {
            WriteErrno(errFd, errno);
            _exit(127);
        }
    }
    // Everything else goes, except the error pipe, which closes itself on exec.
    if (null > 2 && null != errFd)
        close(null);
    CloseRange(3, static_cast<unsigned>(errFd) - 1, maxFd);
    CloseRange(static_cast<unsigned>(errFd) + 1, ~0u, maxFd);
    execve(path, argv, environ);
    WriteErrno(errFd, errno);
    _exit(127);
}

// Forks without the fork handlers other libraries may have registered: between fork and
// exec of a threaded program only async-signal-safe calls may run.
pid_t ForkForExec() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    return _Fork();
#else
    return fork();
#endif
}

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Whether the kernel hands out pidfds (Linux 5.3 and later); asked once.
bool HavePidfds() {
    static const bool have = [] {
        const int fd = PidfdOpen(getpid());
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }();
    return have;
}

// Moves a descriptor that sits on 0-2 above them (the child replaces those); false when
// that fails.
bool AboveStandard(int& fd) {
    if (fd < 0 || fd > 2)
        return true;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (moved < 0)
        return false;
    close(fd);
    fd = moved;
    return true;
}

// Reads what the child's error pipe says: the errno of a failed start, or nothing when
// exec succeeded (the pipe closed itself). Returns 0 for nothing.
int ReadStartError(int fd) {
    int err = 0;
    size_t got = 0;
    char* p = reinterpret_cast<char*>(&err);
    for (;;) {
        const ssize_t n = read(fd, p + got, sizeof err - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (got == sizeof err)
            break;
    }
    return got == sizeof err ? (err != 0 ? err : EIO) : 0;
}

// Starts the program. With `watch`, it is a direct child whose pidfd is returned there
// (the caller reaps it); without, a double fork leaves it to the system. `outFd` >= 0
// takes its standard output and error.
UINT Spawn(const std::string& path, const std::vector<std::string>& args, int outFd = -1,
           WatchedChild* watch = nullptr) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    struct rlimit rl;
    int maxFd = 65536;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < 1048576)
        maxFd = static_cast<int>(rl.rlim_cur);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return kOutOfResources;
    // With standard descriptors closed the pipe could land on 0-2, which the child
    // replaces: keep it above them, and the output file too.
    int out = outFd >= 0 ? fcntl(outFd, F_DUPFD_CLOEXEC, 3) : -1;
    if (!AboveStandard(pipeFds[0]) || !AboveStandard(pipeFds[1]) || (outFd >= 0 && out < 0)) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        if (out >= 0)
            close(out);
        return kOutOfResources;
    }
    auto closeOut = [&] {
        if (out >= 0)
            close(out);
    };

    if (watch != nullptr) {
        const pid_t child = ForkForExec();
        if (child < 0) {
            close(pipeFds[0]);
            close(pipeFds[1]);
            closeOut();
            return kOutOfResources;
        }
        if (child == 0) {
            close(pipeFds[0]);
            ExecChild(path.c_str(), argv.data(), pipeFds[1], out, maxFd);
        }
        close(pipeFds[1]);
        closeOut();
        // The child stays ours until it is reaped, so its pidfd names it even when it has
        // already ended.
        const int pidfd = PidfdOpen(child);
        const int err = ReadStartError(pipeFds[0]);
        close(pipeFds[0]);
        if (err != 0) {
            if (pidfd >= 0)
                close(pidfd);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            return CodeOfErrno(err);
        }
        // Without a pidfd (no descriptor left) the caller still has the pid to reap.
        watch->pid = child;
        watch->pidfd = pidfd;
        return kStarted;
    }

    // Double fork: the intermediate child exits at once and is reaped here, so the
    // program that runs is adopted by the system and never stays a zombie of ours.
    const pid_t middle = fork();
    if (middle < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        closeOut();
        return kOutOfResources;
    }
    if (middle == 0) {
        close(pipeFds[0]);
        const pid_t child = ForkForExec();
        if (child < 0) {
            WriteErrno(pipeFds[1], errno);
            _exit(127);
        }
        if (child == 0)
            ExecChild(path.c_str(), argv.data(), pipeFds[1], out, maxFd);
        _exit(0);
    }
    close(pipeFds[1]);
    closeOut();
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    const int err = ReadStartError(pipeFds[0]);
    close(pipeFds[0]);
    return err != 0 ? CodeOfErrno(err) : kStarted;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    size_t i = SkipSpaces(commandLine, 0);
    if (i >= commandLine.size())
        return words;
    std::string program;
    i = ProgramWord(commandLine, i, program);
    words.push_back(std::move(program));
    SplitArguments(commandLine, i, words);
    return words;
}

UINT WinExec(const std::string& commandLine, UINT showCmd) {
    (void)showCmd; // a started program shows its own windows as it likes
    std::string path;
    std::vector<std::string> args;
    if (const UINT error = ResolveCommandLine(commandLine, path, args))
        return error;
    return Spawn(path, args);
}

UINT StartWatched(const std::string& commandLine, int outFd, WatchedChild& child) {
    child = WatchedChild{};
    std::string path;
    std::vector<std::string> args;
    if (const UINT error = ResolveCommandLine(commandLine, path, args))
        return error;
    return Spawn(path, args, outFd, HavePidfds() ? &child : nullptr);
}

bool ReapChild(WatchedChild& child, ChildEnd& end) {
    if (child.pid <= 0)
        return false;
    int status = 0;
    pid_t got;
    while ((got = waitpid(child.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got == 0)
        return false;
    end = ChildEnd{};
    if (got == child.pid && WIFSIGNALED(status)) {
        end.signaled = true;
        end.code = WTERMSIG(status);
    } else if (got == child.pid && WIFEXITED(status)) {
        end.code = WEXITSTATUS(status);
    } else {
        end.lost = true; // reaped by someone else: its status is gone
    }
    if (child.pidfd >= 0)
        close(child.pidfd);
    child = WatchedChild{};
    return true;
}

std::string SignalName(int sig) {
    switch (sig) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGILL:
        return "SIGILL";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGABRT:
        return "SIGABRT";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGKILL:
        return "SIGKILL";
    case SIGUSR1:
        return "SIGUSR1";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGUSR2:
        return "SIGUSR2";
    case SIGPIPE:
        return "SIGPIPE";
    case SIGALRM:
        return "SIGALRM";
    case SIGTERM:
        return "SIGTERM";
    case SIGXCPU:
        return "SIGXCPU";
    case SIGXFSZ:
        return "SIGXFSZ";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "signal " + std::to_string(sig);
    }
}

UINT ResolveCommandLine(const std::string& commandLine, std::string& path,
                        std::vector<std::string>& args) {
    path.clear();
    args.clear();
    const size_t start = SkipSpaces(commandLine, 0);
    if (start >= commandLine.size())
        return kFileNotFound;

    std::string program;
    const size_t end = ProgramWord(commandLine, start, program);
    const std::string firstRaw = commandLine.substr(start, end - start);
    const bool hasQuote = firstRaw.find('"') != std::string::npos;

    Lookup found = Resolve(program, path);
    size_t argsFrom = end;
    bool sawDirectory = found == Lookup::Directory;
    if (found != Lookup::Found && !hasQuote) {
        // An unquoted program path with blanks: try each longer prefix that ends before a
        // blank (and finally the whole line), as the Windows loader does.
        size_t pos = end;
        while (pos < commandLine.size()) {
            pos = SkipSpaces(commandLine, pos);
            if (pos >= commandLine.size())
                break;
            size_t wordEnd = pos;
            while (wordEnd < commandLine.size() && !IsSpace(commandLine[wordEnd]))
                ++wordEnd;
            const std::string prefix = commandLine.substr(start, wordEnd - start);
            if (prefix.find('"') != std::string::npos)
                break;
            found = Resolve(prefix, path);
            if (found == Lookup::Found) {
                argsFrom = wordEnd;
                break;
            }
            sawDirectory = sawDirectory || found == Lookup::Directory;
            pos = wordEnd;
        }
    }
    if (found != Lookup::Found)
        return sawDirectory ? kAccessDenied : kFileNotFound;

    args.push_back(program);
    if (argsFrom != end)
        args[0] = commandLine.substr(start, argsFrom - start);
    SplitArguments(commandLine, argsFrom, args);
    return 0;
}

} // namespace qd
