// Helpers of the archiver tests: temporary folders, files, and shell commands whose
// output is captured (never printed unless a check fails).
#pragma once
#include "support/files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qd::arctest {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Every byte value, repeated, then text that compresses well.
inline std::string Sample(size_t repeat = 40) {
    std::string bytes;
    for (size_t round = 0; round < repeat; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(static_cast<char>((b * 7 + round) & 0xFF));
    for (int i = 0; i < 2000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    return bytes;
}

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline int Shell(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        output.append(buf, n);
    const int status = ::pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int Shell(const std::string& command) {
    std::string ignored;
    return Shell(command, ignored);
}

// Runs the program without a display, its output discarded; the exit code or -1.
inline int RunProgram(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("QT_QPA_PLATFORM");
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Copies the built dorvane from binDir into app, with those of libs that were built and
// libqd_winmsg.so beside it.
inline void InstallDorvane(const std::string& binDir, const TempDir& app,
                           std::initializer_list<const char*> libs) {
    std::filesystem::copy_file(binDir + "/dorvane", app / "dorvane");
    std::vector<std::string> names(libs.begin(), libs.end());
    names.push_back("libqd_winmsg.so");
    for (const std::string& lib : names)
        if (std::filesystem::exists(binDir + "/" + lib))
            std::filesystem::copy_file(binDir + "/" + lib, app / lib);
}

} // namespace qd::arctest
