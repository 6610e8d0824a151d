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
[[noreturn]] void ExecChild(const char* path, char* const* argv, int errFd, int maxFd) {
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
        if (null != fd && dup2(null, fd) < 0) {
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

UINT Spawn(const std::string& path, const std::vector<std::string>& args) {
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
    // replaces by /dev/null: keep it above them.
    for (int& fd : pipeFds) {
        if (fd <= 2) {
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (moved < 0) {
                close(pipeFds[0]);
                close(pipeFds[1]);
                return kOutOfResources;
            }
            close(fd);
            fd = moved;
        }
    }

    // Double fork: the intermediate child exits at once and is reaped here, so the
    // program that runs is adopted by the system and never stays a zombie of ours.
    const pid_t middle = fork();
    if (middle < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return kOutOfResources;
    }
    if (middle == 0) {
        close(pipeFds[0]);
        // Between fork and exec of a threaded program only async-signal-safe calls may
        // run; _Fork skips the fork handlers that other libraries may have registered.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        const pid_t child = _Fork();
#else
        const pid_t child = fork();
#endif
        if (child < 0) {
            WriteErrno(pipeFds[1], errno);
            _exit(127);
        }
        if (child == 0)
            ExecChild(path.c_str(), argv.data(), pipeFds[1], maxFd);
        _exit(0);
    }
    close(pipeFds[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }

    // Nothing arrives when exec succeeded (the pipe closed itself); else the errno.
    int err = 0;
    size_t got = 0;
    char* p = reinterpret_cast<char*>(&err);
    for (;;) {
        const ssize_t n = read(pipeFds[0], p + got, sizeof err - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (got == sizeof err)
            break;
    }
    close(pipeFds[0]);
    if (got == sizeof err)
        return CodeOfErrno(err);
    return kStarted;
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
