/*
 * Tests the process starters. SplitCommandLine breaks a command line into words by the Windows
 * quoting rules. WinExec starts a program in its own session with standard input, output and error
 * on /dev/null and no other descriptors. StartWatched does the same but hands back a pid and a
 * pidfd, so ReapChild can learn how the child ended. The probe program and a small shell script
 * write what they see of their own start under a temporary name and then rename the file. The
 * tests therefore wait for the file to appear and parse its key=value lines. Return codes above 31
 * mean a start; the smaller ones checked here name the kind of failure.
 */
#include "platform/winexec.h"

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/linesfile.h"
#include "support/files.h"
#include "support/process.h"

namespace qd {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// One parameter row. The name becomes the test's suffix, so it may hold only letters, digits and
// underscores.
struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> words;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsByTheWindowsRules) {
    EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().words) << GetParam().line;
}

// Outside quotes, runs of blanks and tabs separate words. A backslash is literal unless
// backslashes precede a quote. An even count 2n gives n backslashes and the quote toggles quoting;
// an odd count 2n+1 gives n backslashes and a literal quote. So a\"b gives a"b, and a\\"b c" gives
// a\b c. In the first word backslashes always stay literal and a quote only toggles: "c:\dir\"x y
// gives c:\dir\x and y. An unclosed quote runs to the end, and "" makes an empty word.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"Plain", "prog a b", {"prog", "a", "b"}},
        SplitCase{"BlanksAndTabs", "  prog \t a\t\tb  ", {"prog", "a", "b"}},
        SplitCase{"Empty", "", {}}, SplitCase{"OnlyBlanks", " \t ", {}},
        SplitCase{"QuotedProgram", "\"/opt/my apps/x\" arg", {"/opt/my apps/x", "arg"}},
        SplitCase{"QuotedArgument", "prog \"a b\" c", {"prog", "a b", "c"}},
        SplitCase{"QuotesInsideAWord", "prog a\"b c\"d", {"prog", "ab cd"}},
        SplitCase{"EmptyQuotes", "prog \"\"", {"prog", ""}},
        SplitCase{"EmptyQuotesBetween", "prog \"\" x", {"prog", "", "x"}},
        SplitCase{"DoubledQuotesToggle", "prog \"a\"\"b\"", {"prog", "ab"}},
        SplitCase{"LiteralBackslashes", "prog a\\\\b c\\", {"prog", "a\\\\b", "c\\"}},
        SplitCase{"OddBackslashesQuote", "prog a\\\"b", {"prog", "a\"b"}},
        SplitCase{"EvenBackslashesQuote", "prog a\\\\\"b c\"", {"prog", "a\\b c"}},
        SplitCase{"ThreeBackslashesQuote", "prog a\\\\\\\"b", {"prog", "a\\\"b"}},
        SplitCase{"BackslashBeforeClosingQuote", "prog \"a\\\\\" z", {"prog", "a\\", "z"}},
        SplitCase{"ProgramBackslashesLiteral", "c:\\dir\\p.exe x", {"c:\\dir\\p.exe", "x"}},
        SplitCase{"ProgramQuoteThenText", "\"c:\\dir\\\"x y", {"c:\\dir\\x", "y"}},
        SplitCase{"Unterminated", "prog \"open arg", {"prog", "open arg"}},
        SplitCase{"EmptyProgram", "\"\" a", {"", "a"}},
        SplitCase{"TabInsideQuotes", "prog\t\"tab\there\"", {"prog", "tab\there"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Polls every 50 ms for up to 200 tries, about ten seconds, because WinExec returns before the
// child has written anything.
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Returns the text after the first "key=" up to the end of that line. An absent key gives
// "<missing>", so the comparison fails with a readable value.
std::string Field(const std::string& text, const std::string& key) {
    const size_t at = text.find(key + "=");
    if (at == std::string::npos)
        return "<missing>";
    const size_t end = text.find('\n', at);
    return text.substr(at + key.size() + 1, end - at - key.size() - 1);
}

// Collects the arg= lines in order. The probe writes one per argv entry, argv[0] first.
std::vector<std::string> Args(const std::string& text) {
    std::vector<std::string> args;
    for (const auto& line : SplitLines(text))
        if (line.rfind("arg=", 0) == 0)
            args.push_back(line.substr(4));
    return args;
}

TEST(WinExecTest, ChildGetsItsOwnSessionNullStdioAndNoOtherDescriptors) {
    TempDir dir;
    const std::string out = dir / "probe.txt";
    // A descriptor this process leaves inheritable must still not reach the child.
    const int leak = open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 3);
    // The line checks quoting end to end: "two words" stays one argument, a\"q gives a"q, and ""
    // gives an empty last argument. leak is closed only after the start, so it is open while the
    // child begins.
    const UINT rc =
        WinExec(std::string(QD_PROBE) + " " + out + " \"two words\" plain a\\\"q \"\"", SW_SHOW);
    close(leak);
    EXPECT_GT(rc, 31u);
    ASSERT_TRUE(WaitForFile(out));
    const std::string text = ReadFile(out);
    // Equal sid and pid means the child leads a new session, which differs from this process's.
    EXPECT_EQ(Field(text, "sid"), Field(text, "pid"));
    EXPECT_NE(Field(text, "sid"), std::to_string(getsid(0)));
    EXPECT_EQ(Field(text, "fds"), "0 1 2 ");
    EXPECT_EQ(Field(text, "fd0"), "/dev/null");
    EXPECT_EQ(Field(text, "fd1"), "/dev/null");
    EXPECT_EQ(Field(text, "fd2"), "/dev/null");
    EXPECT_EQ(Args(text),
              (std::vector<std::string>{QD_PROBE, out, "two words", "plain", "a\"q", ""}));
}

// A script that records its session and arguments.
const char* const kScript = "#!/bin/sh\n"
                            "out=\"$QD_WINEXEC_OUT\"\n"
                            "sid=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4)\n"
                            "{ echo \"sid=$sid\"; echo \"pid=$$\"; echo \"arg=$0\";\n"
                            "  for a in \"$@\"; do echo \"arg=$a\"; done; } > \"$out.part\"\n"
                            "mv \"$out.part\" \"$out\"\n";

// Runs a shell script that writes to the file named by QD_WINEXEC_OUT. SetUp saves PATH so tests
// can put their own bin first. TearDown restores it, as an empty string if it was unset.
class WinExecScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        out_ = dir_ / "script.txt";
        setenv("QD_WINEXEC_OUT", out_.c_str(), 1);
        oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        unsetenv("QD_WINEXEC_OUT");
        setenv("PATH", oldPath_.c_str(), 1);
    }
    // An ASSERT inside this void helper ends only the helper, not the calling test.
    void Install(const std::string& path, const std::string& body, mode_t mode) {
        WriteFile(path, body);
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }
    TempDir dir_;
    std::string out_;
    std::string oldPath_;
};

// A name without a slash is looked up along PATH, and the script's $0 shows the full path found.
// Leading blanks are skipped.
TEST_F(WinExecScriptTest, BareNameIsFoundAlongPath) {
    ASSERT_EQ(mkdir((dir_ / "bin").c_str(), 0755), 0);
    Install(dir_ / "bin/qd-probe-script", kScript, 0755);
    setenv("PATH", (dir_ / "bin" + ":" + oldPath_).c_str(), 1);
    EXPECT_GT(WinExec("  qd-probe-script one \"t w o\"", SW_SHOW), 31u);
    ASSERT_TRUE(WaitForFile(out_));
    const std::string text = ReadFile(out_);
    EXPECT_EQ(Field(text, "sid"), Field(text, "pid"));
    EXPECT_EQ(Args(text), (std::vector<std::string>{dir_ / "bin/qd-probe-script", "one", "t w o"}));
}

// Growing prefixes of an unquoted line are tried until one is an existing file that is not a
// folder. That file becomes the program, and the remaining text is split by blanks again, so
// "first  second" gives two arguments.
TEST_F(WinExecScriptTest, UnquotedPathWithBlanksTriesLongerPrefixes) {
    ASSERT_EQ(mkdir((dir_ / "my dir").c_str(), 0755), 0);
    Install(dir_ / "my dir/run me", kScript, 0755);
    // "<dir>/my" is missing, "<dir>/my dir" is a folder, "<dir>/my dir/run" is missing.
    EXPECT_GT(WinExec(dir_ / "my dir/run me" + " first  second", SW_SHOW), 31u);
    ASSERT_TRUE(WaitForFile(out_));
    EXPECT_EQ(Args(ReadFile(out_)),
              (std::vector<std::string>{dir_ / "my dir/run me", "first", "second"}));
}

// "<dir>/my" exists, so it is taken even though "<dir>/my dir/run" also exists. That other script
// would leave a .wrong file, and "dir/run" becomes the one argument.
TEST_F(WinExecScriptTest, ShortestExistingPrefixWins) {
    ASSERT_EQ(mkdir((dir_ / "my dir").c_str(), 0755), 0);
    Install(dir_ / "my", kScript, 0755);
    Install(dir_ / "my dir/run", "#!/bin/sh\ntouch \"$QD_WINEXEC_OUT.wrong\"\n", 0755);
    EXPECT_GT(WinExec(dir_ / "my dir/run", SW_SHOW), 31u);
    ASSERT_TRUE(WaitForFile(out_));
    EXPECT_EQ(Args(ReadFile(out_)), (std::vector<std::string>{dir_ / "my", "dir/run"}));
}

// Each failure is returned at once and nothing runs. Code 2 covers an empty or blank line and a
// name found neither by path nor along PATH. Code 5 covers a file without execute rights and a
// folder, with or without arguments. Code 11 covers an executable file the system cannot start.
// Since no script ran, no output file may exist.
TEST_F(WinExecScriptTest, FailuresAreReportedAtOnce) {
    Install(dir_ / "plain.txt", kScript, 0644);
    Install(dir_ / "garbage", std::string("\x01\x02not a program\n"), 0755);
    ASSERT_EQ(mkdir((dir_ / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir_ / "bin").c_str(), 0755), 0);
    Install(dir_ / "bin/qd-not-runnable", kScript, 0644);
    setenv("PATH", (dir_ / "bin" + ":" + oldPath_).c_str(), 1);
    struct {
        std::string line;
        UINT code;
    } cases[] = {
        {"", 2},
        {"   ", 2},
        {dir_ / "missing" + " arg", 2},
        {"qd-no-such-program-anywhere", 2},
        {"\"" + dir_ / "my dir/missing" + "\"", 2},
        {dir_ / "plain.txt", 5},
        {dir_ / "plain.txt" + " with args", 5},
        {"qd-not-runnable", 5},
        {dir_ / "folder", 5},
        {dir_ / "folder" + " x", 5},
        {dir_ / "garbage", 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WinExec(c.line, SW_SHOW), c.code) << "'" << c.line << "'";
    EXPECT_NE(access(out_.c_str(), F_OK), 0);
}

TEST(WinExecReapTest, NoZombieRemains) {
    // Quick exits, a nonzero exit and a failed start must leave no child of this process, living
    // or zombie, though this test never waits for them.
    for (int i = 0; i < 5; ++i)
        ASSERT_GT(WinExec("true", SW_SHOW), 31u);
    ASSERT_GT(WinExec("/bin/sh -c \"exit 3\"", SW_SHOW), 31u);
    ASSERT_EQ(WinExec("/no/such/program", SW_SHOW), 2u);
    // The started programs end within moments and are reaped: none of them may stay
    // behind as ours.
    EXPECT_TRUE(
        test::WaitFor([] { return test::Children(getpid()).empty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(test::ZombieChildren(getpid()).empty());
}

// A watched start: the same session and descriptors as WinExec, the output file as
// standard output and error when one is given, and the end learnt from the pidfd.
TEST(StartWatchedTest, OwnSessionNoOtherDescriptorsAndTheEndFromThePidfd) {
    TempDir dir;
    const std::string out = dir / "probe.txt";
    const int leak = open("/dev/null", O_RDONLY);
    ASSERT_GE(leak, 3);
    const std::string outputPath = dir / "output.log";
    // output is opened with O_CLOEXEC. Passing it as outFd makes it the child's fd 1 and 2, while
    // leak must still stay out; with -1 both go to /dev/null.
    const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(output, 3);
    for (int outFd : {-1, output}) {
        // Removing the probe file first makes the second round read fresh output.
        std::remove(out.c_str());
        WatchedChild child;
        ASSERT_GT(StartWatched(std::string(QD_PROBE) + " " + out + " x", outFd, child), 31u);
        ASSERT_GT(child.pid, 0);
        ASSERT_GE(child.pidfd, 0);
        // The pidfd becomes readable once the child ends. ReapChild then fills end and leaves
        // child.pidfd at -1.
        pollfd p{child.pidfd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        ChildEnd end;
        ASSERT_TRUE(ReapChild(child, end));
        EXPECT_FALSE(end.signaled);
        EXPECT_EQ(end.code, 0);
        EXPECT_EQ(child.pidfd, -1);
        const std::string text = ReadFile(out);
        EXPECT_EQ(Field(text, "sid"), Field(text, "pid"));
        EXPECT_EQ(Field(text, "fds"), "0 1 2 ");
        EXPECT_EQ(Field(text, "fd0"), "/dev/null");
        EXPECT_EQ(Field(text, "fd1"), outFd < 0 ? "/dev/null" : outputPath);
        EXPECT_EQ(Field(text, "fd2"), outFd < 0 ? "/dev/null" : outputPath);
    }
    close(leak);
    close(output);

    // code holds the exit status for a normal end and the signal number when signaled. The second
    // shell sends TERM to itself through $$.
    struct Case {
        const char* line;
        bool signaled;
        int code;
    } ends[] = {{"/bin/sh -c \"exit 3\"", false, 3},
                {"/bin/sh -c \"kill -TERM $$\"", true, SIGTERM}};
    for (const Case& c : ends) {
        WatchedChild child;
        ASSERT_GT(StartWatched(c.line, -1, child), 31u);
        pollfd p{child.pidfd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 10000), 1);
        ChildEnd end;
        ASSERT_TRUE(ReapChild(child, end));
        EXPECT_EQ(end.signaled, c.signaled) << c.line;
        EXPECT_EQ(end.code, c.code) << c.line;
    }
    // SignalName gives the symbolic name with its SIG prefix.
    EXPECT_EQ(SignalName(SIGKILL), "SIGKILL");
    EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");

    // A program that cannot start is reported as WinExec reports it and leaves no child.
    WatchedChild none;
    EXPECT_EQ(StartWatched("/no/such/program", -1, none), 2u);
    EXPECT_EQ(none.pidfd, -1);
    EXPECT_TRUE(test::ZombieChildren(getpid()).empty());
    EXPECT_TRUE(test::Children(getpid()).empty());
}

} // namespace
} // namespace qd
