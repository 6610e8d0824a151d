// The installed programs: a staged install (DESTDIR) of this build, checked with the
// real validators, run from the stage with a fresh HOME. An installed copy keeps its
// files in the XDG folders and never writes beside itself.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/files.h"
#include "support/process.h"

using namespace qd::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Every file and folder below root with its size and change time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        out[e.path().string()] = std::to_string(st.st_size) + "@" +
                                 std::to_string(st.st_ctim.tv_sec) + "." +
                                 std::to_string(st.st_ctim.tv_nsec);
    }
    return out;
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stage_ = new fs::path(MakeTempDir("qd-stage"));
        const int rc = Shell("DESTDIR=" + Quote(stage_->string()) + " " + Quote(QD_CMAKE) +
                             " --install " + Quote(QD_BUILD_DIR) + " --prefix /usr >" +
                             Quote((*stage_ / "install.log").string()) + " 2>&1");
        installed_ = rc == 0;
        fs::remove(*stage_ / "install.log");
    }
    static void TearDownTestSuite() {
        fs::remove_all(*stage_);
        delete stage_;
    }
    void SetUp() override {
        ASSERT_TRUE(installed_) << "cmake --install failed";
        home_ = MakeTempDir("qd-home");
        fs::create_directory(home_ / "run");
        chmod((home_ / "run").c_str(), 0700);
        before_ = Snapshot(*stage_);
    }
    void TearDown() override {
        // Nothing is ever written into the installed tree.
        EXPECT_EQ(Snapshot(*stage_), before_);
        Shell("chattr -R -i " + Quote(home_.string()) + " 2>/dev/null");
        fs::remove_all(home_);
    }

    static fs::path Usr() { return *stage_ / "usr"; }
    static std::string Program(const std::string& name) { return (Usr() / "bin" / name).string(); }

    // Runs an installed program with a fresh HOME and no display; standard output and
    // error are kept apart.
    int Run(const std::string& program, const std::vector<std::string>& args) {
        std::string cmd = "cd " + Quote(home_.string()) +
                          " && env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CONFIG_HOME "
                          "-u XDG_STATE_HOME QT_QPA_PLATFORM=offscreen HOME=" +
                          Quote(home_.string()) +
                          " XDG_RUNTIME_DIR=" + Quote((home_ / "run").string()) + " " +
                          Quote(Program(program));
        for (const auto& a : args)
            cmd += " " + Quote(a);
        const int rc = Shell(cmd + " >" + Quote((home_ / "out").string()) + " 2>" +
                             Quote((home_ / "err").string()));
        out_ = ReadFile(home_ / "out");
        err_ = ReadFile(home_ / "err");
        fs::remove(home_ / "out");
        fs::remove(home_ / "err");
        return rc;
    }

    // Starts the installed quorin with the fresh HOME, no display and a quit after five
    // seconds; its output in the file `output` there.
    Process StartQuorin(const std::string& output = "quorin.out") {
        return Start(Program("quorin"), {}, home_,
                     {{"HOME", home_.string()},
                      {"XDG_CONFIG_HOME", ""},
                      {"XDG_STATE_HOME", ""},
                      {"QT_QPA_PLATFORM", "offscreen"},
                      {"DISPLAY", ""},
                      {"WAYLAND_DISPLAY", ""},
                      {"XDG_RUNTIME_DIR", (home_ / "run").string()},
                      {"QUORIN_QUIT_AFTER", "5"}},
                     (home_ / output).string());
    }

    static fs::path* stage_;
    static bool installed_;
    fs::path home_;
    std::map<std::string, std::string> before_;
    std::string out_, err_;
};

fs::path* Installed::stage_ = nullptr;
bool Installed::installed_ = false;

TEST_F(Installed, LayoutPassesTheValidators) {
    const fs::path share = Usr() / "share";
    for (const char* entry : {"quorin.desktop", "dorvane.desktop"})
        EXPECT_EQ(
            Shell("desktop-file-validate " + Quote((share / "applications" / entry).string())), 0)
            << entry;
    EXPECT_EQ(Shell("appstreamcli validate --no-net --pedantic " +
                    Quote((share / "metainfo/org.quorindorvane.quorin.metainfo.xml").string()) +
                    " >/dev/null"),
              0);
    // Each PNG is as large as its folder says (the @2 folders twice that).
    int pngs = 0;
    for (const auto& e : fs::directory_iterator(share / "icons/hicolor")) {
        const std::string dir = e.path().filename();
        if (dir == "scalable")
            continue;
        int size = std::stoi(dir);
        if (dir.find("@2") != std::string::npos)
            size *= 2;
        const std::string png = ReadFile(e.path() / "apps/quorin.png");
        ASSERT_GE(png.size(), 24u) << dir;
        const auto be32 = [&](size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) |
                   (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) |
                   static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(png.substr(1, 3), "PNG") << dir;
        EXPECT_EQ(be32(16), static_cast<unsigned>(size)) << dir;
        EXPECT_EQ(be32(20), static_cast<unsigned>(size)) << dir;
        ++pngs;
    }
    EXPECT_GE(pngs, 8);
    EXPECT_TRUE(fs::exists(share / "icons/hicolor/scalable/apps/quorin.svg"));
    // The manual pages render without warnings.
    for (const char* page : {"quorin.1.gz", "dorvane.1.gz"}) {
        const fs::path path = share / "man/man1" / page;
        ASSERT_TRUE(fs::exists(path)) << page;
        const fs::path err = home_ / "man.err";
        EXPECT_EQ(Shell("MANWIDTH=80 man --warnings -l " + Quote(path.string()) + " >/dev/null 2>" +
                        Quote(err.string())),
                  0)
            << page;
        EXPECT_EQ(ReadFile(err), "") << page;
    }
    for (const char* lib : {"libqd_winmsg.so", "libunlha32.so"})
        EXPECT_TRUE(fs::exists(Usr() / "lib/quorin-dorvane" / lib)) << lib;
}

TEST_F(Installed, CommandLinesTable) {
    struct {
        std::string program;
        std::vector<std::string> args;
        int rc;
        std::string out, err; // texts that must appear ("" = the stream is empty)
    } cases[] = {
        {"quorin", {"--help"}, 0, "Usage: quorin [--hidden]", ""},
        {"quorin", {"--version"}, 0, "quorin 1.", ""},
        {"quorin", {"--bogus"}, 2, "", "quorin: unknown option '--bogus'\nUsage: quorin"},
        {"quorin", {"-hidden"}, 2, "", "unknown option '-hidden'"},
        {"dorvane", {"--help"}, 0, "Usage: dorvane [--job NAME] [exec] [exit]", ""},
        {"dorvane", {"--version"}, 0, "dorvane 1.", ""},
        {"dorvane", {"exec", "--frobnicate", "exit"}, 2, "", "unknown option '--frobnicate'"},
        {"dorvane", {"-exec", "exit"}, 2, "", "unknown option '-exec'"},
        {"dorvane", {"--job"}, 2, "", "option '--job' needs a value"},
        {"dorvane", {"--job", "a/b", "exec", "exit"}, 2, "", "job name 'a/b' refused"},
        {"dorvane", {"--job", "..", "exec", "exit"}, 2, "", "job name '..' refused"},
        {"dorvane", {"--job=.profile", "exit"}, 2, "", "refused: a job name may not begin"},
        {"dorvane", {"--job", "tab\tname", "exit"}, 2, "", "control characters"},
        {"dorvane",
         {"--job", "missing", "EXEC", "exit"},
         1,
         "",
         "no job named 'missing' (no file "},
        // Words that are neither option nor "exec"/"exit" change nothing.
        {"dorvane", {"--job", "missing", "exit", "whatever"}, 0, "", ""},
    };
    for (const auto& c : cases) {
        std::string shown = c.program;
        for (const auto& a : c.args)
            shown += " [" + a + "]";
        EXPECT_EQ(Run(c.program, c.args), c.rc) << shown << "\n" << out_ << err_;
        if (c.out.empty()) {
            EXPECT_EQ(out_, "") << shown;
        } else {
            EXPECT_NE(out_.find(c.out), std::string::npos) << shown << "\n" << out_;
        }
        if (c.err.empty()) {
            EXPECT_EQ(err_, "") << shown;
        } else {
            EXPECT_NE(err_.find(c.err), std::string::npos) << shown << "\n" << err_;
        }
    }
    // A refused or missing job creates no file.
    const fs::path jobs = home_ / ".config/dorvane";
    if (fs::exists(jobs)) {
        EXPECT_TRUE(fs::is_empty(jobs));
    }
    EXPECT_FALSE(fs::exists(home_ / "a"));
}

// The road from the installed copy: a Quorin card (offscreen) due two seconds later runs
// `dorvane --job nightly exec exit`, whose job packs a file into an .lzh archive.
TEST_F(Installed, RoadFromTheInstalledCopyWithANamedJob) {
    const fs::path data = home_ / "data";
    fs::create_directory(data);
    std::string bytes = "nightly report\r\n";
    std::mt19937 rng(11);
    for (int i = 0; i < 30000; ++i)
        bytes += static_cast<char>(i % 2 ? rng() : 'z');
    const fs::path source = data / "report.txt";
    std::ofstream(source, std::ios::binary) << bytes;
    const fs::path archive = data / "report.lzh";

    fs::create_directories(home_ / ".config/dorvane");
    std::ofstream(home_ / ".config/dorvane/nightly.ini")
        << "[System]\r\nJobKind=1\r\nSourceFile=" << source.string()
        << "\r\nDistFile=" << archive.string() << "\r\nSourDelete=1\r\nOverWrite=0\r\n";
    // The default job is another one: it must stay untouched.
    std::ofstream(home_ / ".config/dorvane/dorvane.ini") << "[System]\r\nJobKind=2\r\n";

    std::time_t due = std::time(nullptr) + 2;
    std::tm tm{};
    localtime_r(&due, &tm);
    char t[16];
    std::strftime(t, sizeof t, "%H:%M:%S", &tm);
    fs::create_directories(home_ / ".config/quorin");
    std::ofstream(home_ / ".config/quorin/quorin.Dat", std::ios::binary)
        << "1,1,1,1,1,1,1,1,0,0,0,1,0," << t << "," << Program("dorvane")
        << ",--job nightly exec exit,Nightly pack\r\n";

    Process q = StartQuorin();
    ASSERT_EQ(q.Wait(30s), 0) << ReadFile(home_ / "quorin.out");
    ASSERT_TRUE(WaitFor([&] { return fs::exists(archive) && !fs::exists(source); }, 20s))
        << ReadFile(home_ / "quorin.out");

    // The log is where the XDG rules put state.
    const std::string log = ReadFile(home_ / ".local/state/quorin/TaskLog.Log");
    EXPECT_NE(log.find(std::string(t) + "] Executed Nightly pack\r\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(home_ / "TaskLog.Log"));
    EXPECT_EQ(ReadFile(home_ / ".config/dorvane/dorvane.ini"), "[System]\r\nJobKind=2\r\n");

    EXPECT_EQ(Shell("lhasa t " + Quote(archive.string()) + " >/dev/null 2>&1"), 0);
    const fs::path out = home_ / "extracted";
    fs::create_directory(out);
    ASSERT_EQ(Shell("cd " + Quote(out.string()) + " && lhasa x " + Quote(archive.string()) +
                    " >/dev/null 2>&1"),
              0);
    std::string found;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.path().filename() == "report.txt")
            found = ReadFile(e.path());
    EXPECT_EQ(found.size(), bytes.size());
    EXPECT_TRUE(found == bytes);
}

// A job folder that cannot be written (immutable, so that root is refused too) still
// runs its jobs: reading needs no write, and nothing there is changed.
TEST_F(Installed, NamedJobRunsFromAnUnwritableJobFolder) {
    const fs::path jobs = home_ / ".config/dorvane";
    fs::create_directories(jobs);
    const fs::path source = home_ / "a.txt";
    std::ofstream(source) << "copy me\n";
    const std::string ini = "[System]\r\nJobKind=0\r\nSourceFile=" + source.string() +
                            "\r\nDistFile=" + (home_ / "b.txt").string() +
                            "\r\nSourDelete=0\r\nOverWrite=1\r\n";
    std::ofstream(jobs / "copy.ini") << ini;
    if (Shell("chattr +i " + Quote(jobs.string()) + " " + Quote((jobs / "copy.ini").string()) +
              " 2>/dev/null") != 0)
        GTEST_SKIP() << "chattr +i is not possible below " << home_;
    EXPECT_EQ(Run("dorvane", {"--job", "copy", "exec", "exit"}), 0) << err_;
    EXPECT_EQ(ReadFile(home_ / "b.txt"), "copy me\n");
    EXPECT_EQ(ReadFile(jobs / "copy.ini"), ini);
    EXPECT_EQ(Run("dorvane", {"--job", "absent", "exec", "exit"}), 1);
    EXPECT_NE(err_.find("no job named 'absent'"), std::string::npos) << err_;
}

// Quorin with a settings folder it cannot write (immutable) says so at start and still
// runs its cards from the job list it could read, which stays as it was; a folder that
// cannot even be made is said too.
TEST_F(Installed, UnwritableQuorinFolderIsReportedAndTheScheduleStillRuns) {
    const fs::path config = home_ / ".config/quorin";
    fs::create_directories(config);
    fs::create_directories(home_ / ".config/dorvane");
    const fs::path source = home_ / "a.txt";
    std::ofstream(source) << "copy me\n";
    std::ofstream(home_ / ".config/dorvane/copy.ini")
        << "[System]\r\nJobKind=0\r\nSourceFile=" << source.string()
        << "\r\nDistFile=" << (home_ / "b.txt").string() << "\r\nSourDelete=0\r\nOverWrite=1\r\n";
    std::time_t due = std::time(nullptr) + 2;
    std::tm tm{};
    localtime_r(&due, &tm);
    char t[16];
    std::strftime(t, sizeof t, "%H:%M:%S", &tm);
    std::ostringstream card;
    card << "1,1,1,1,1,1,1,1,0,0,0,1,0," << t << "," << Program("dorvane")
         << ",--job copy exec exit,Copy\r\n";
    std::ofstream(config / "quorin.Dat", std::ios::binary) << card.str();
    if (Shell("chattr +i " + Quote(config.string()) + " " +
              Quote((config / "quorin.Dat").string()) + " 2>/dev/null") != 0)
        GTEST_SKIP() << "chattr +i is not possible below " << home_;

    Process q = StartQuorin();
    ASSERT_EQ(q.Wait(30s), 0) << ReadFile(home_ / "quorin.out");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(home_ / "b.txt") == "copy me\n"; }, 20s))
        << ReadFile(home_ / "quorin.out");
    EXPECT_NE(ReadFile(home_ / "quorin.out")
                  .find("quorin: cannot write into the folder " + config.string() + ": "),
              std::string::npos)
        << ReadFile(home_ / "quorin.out");
    EXPECT_EQ(ReadFile(config / "quorin.Dat"), card.str());

    // A configuration folder that cannot be made (~/.config/quorin below a file).
    Shell("chattr -i " + Quote(config.string()) + " " + Quote((config / "quorin.Dat").string()));
    fs::remove_all(config);
    std::ofstream(config) << "not a folder";
    Process again = StartQuorin("again.out");
    ASSERT_EQ(again.Wait(30s), 0) << ReadFile(home_ / "again.out");
    EXPECT_NE(
        ReadFile(home_ / "again.out").find("quorin: cannot make the folder " + config.string()),
        std::string::npos)
        << ReadFile(home_ / "again.out");
    EXPECT_EQ(ReadFile(config), "not a folder");
}

} // namespace
