// The real programs under the locales a desktop gives them: the texts a person reads
// follow the language (English for C and en_*, Japanese for ja_*), while what is stored
// (the job log) stays the same byte for byte.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>

#include "support/files.h"
#include "support/process.h"

using namespace qd::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Language {
    const char* lang;
    bool japanese;
};
const Language kLanguages[] = {{"C.UTF-8", false}, {"en_US.UTF-8", false}, {"ja_JP.UTF-8", true}};

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("quorin-language");
        CopyQuorinAndDorvane(dir_);
        fs::create_directory(dir_ / "run");
        chmod((dir_ / "run").c_str(), 0700);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Only LANG names the language; no display.
    std::map<std::string, std::string> Env(const char* lang) const {
        return {{"LANG", lang},
                {"LANGUAGE", ""},
                {"LC_ALL", ""},
                {"LC_MESSAGES", ""},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"QUORIN_QUIT_AFTER", ""}};
    }

    // Runs a program of the folder to its end; its exit code and its output.
    int Run(const std::string& program, const std::vector<std::string>& args,
            std::map<std::string, std::string> env, std::string& output) {
        const std::string out = (dir_ / "out.txt").string();
        fs::remove(out);
        Process p = Start((dir_ / program).string(), args, dir_, env, out);
        const int code = p.Wait(60s);
        output = ReadFile(out);
        return code;
    }

    fs::path dir_;
};

// The line that starts with `prefix`, without its end.
std::string LineWith(const std::string& text, const std::string& prefix) {
    const size_t at = text.find(prefix);
    if (at == std::string::npos)
        return {};
    return text.substr(at, text.find('\n', at) - at);
}

TEST_F(LanguageTest, UnattendedCompressFailuresAreReportedInTheLanguage) {
    WriteFile(dir_ / "report.txt", "a line of a report\n");
    WriteFile(dir_ / "blocker", "a file where a folder is needed");
    // Without the ARJ library beside the programs, ARJ shows the message of a missing
    // library (with it, ARJ archives are only read and packing is refused like RAR's).
    fs::remove(dir_ / "libunarj32j.so");
    struct Case {
        std::string dest;
        std::string english;  // the whole line, or its start when `prefixOnly`
        std::string japanese; // the same
        bool prefixOnly = false;
    } cases[] = {
        {"report.arj",
         "dorvane: JOB failure: ARJ archives need the archiver library libunarj32j.so, which "
         "is not installed",
         "dorvane: JOB failure: ARJ 形式書庫 を扱うには UNARJ32J.DLL が 必要です。"},
        {"report.rar", "dorvane: JOB failure: archives of this format cannot be made",
         "dorvane: JOB failure: この形式では書庫ファイルの作成をサポートしておりません。"},
        // No BGA or YZ1 library exists for this system: the family is not supported, and
        // the line names the job's destination, not the archive being packed.
        {"report.gza",
         "dorvane: JOB failure: Cannot handle \"" + (dir_ / "report.gza").string() +
             "\": BGA archives are not supported on this system, as no archiver library for "
             "them exists on Linux",
         "dorvane: JOB failure: \"" + (dir_ / "report.gza").string() +
             "\" を扱えません: BGA 形式書庫 はこのシステムではサポートされていません。Linux "
             "用の書庫操作ライブラリが存在しないためです"},
        {"report.yz1",
         "dorvane: JOB failure: Cannot handle \"" + (dir_ / "report.yz1").string() +
             "\": YZ1 archives are not supported on this system, as no archiver library for "
             "them exists on Linux",
         "dorvane: JOB failure: \"" + (dir_ / "report.yz1").string() +
             "\" を扱えません: YZ1 形式書庫 はこのシステムではサポートされていません。Linux "
             "用の書庫操作ライブラリが存在しないためです"},
        // The system's own words for the error follow the C library's locale.
        {"blocker/report.lzh",
         "dorvane: JOB failure: cannot write in the folder \"" + (dir_ / "blocker").string() +
             "\": ",
         "dorvane: JOB failure: フォルダ \"" + (dir_ / "blocker").string() +
             "\" に書き込めません: ",
         true},
    };
    for (const Case& c : cases) {
        for (const Language& l : kLanguages) {
            WriteFile(dir_ / "dorvane.ini",
                      "[System]\r\nJobKind=1\r\nSourceFile=" + (dir_ / "report.txt").string() +
                          "\r\nDistFile=" + (dir_ / c.dest).string() + "\r\n");
            std::string err;
            EXPECT_NE(Run("dorvane", {"exec", "exit"}, Env(l.lang), err), 0) << c.dest;
            const std::string want = l.japanese ? c.japanese : c.english;
            const std::string line = LineWith(err, "dorvane: JOB failure: ");
            if (c.prefixOnly)
                EXPECT_EQ(line.substr(0, want.size()), want) << l.lang << "\n" << err;
            else
                EXPECT_EQ(line, want) << l.lang << "\n" << err;
            EXPECT_TRUE(fs::exists(dir_ / "report.txt"));
        }
    }
}

TEST_F(LanguageTest, HelpIsInTheLanguage) {
    struct Case {
        const char* program;
        const char* englishStart;
        const char* japaneseStart;
    } cases[] = {
        {"quorin", "Usage: quorin [--hidden]", "使い方: quorin [--hidden]"},
        {"dorvane", "Usage: dorvane", "使い方: dorvane"},
    };
    for (const Case& c : cases) {
        std::string english;
        for (const Language& l : kLanguages) {
            std::string out;
            EXPECT_EQ(Run(c.program, {"--help"}, Env(l.lang), out), 0) << c.program << l.lang;
            EXPECT_EQ(out.rfind(l.japanese ? c.japaneseStart : c.englishStart, 0), 0u)
                << c.program << " " << l.lang << "\n"
                << out;
            if (!l.japanese) {
                // C and en_* give the same English help.
                if (english.empty())
                    english = out;
                EXPECT_EQ(out, english) << c.program << " " << l.lang;
            }
        }
    }
}

// Two headless runs under the same fake clock in each language: the second runs the cards
// missed in between (one starts, one has no program), and logs their results. The job
// logs are the same bytes in every language, while the standard error is translated.
TEST_F(LanguageTest, TheJobLogIsTheSameInEveryLanguage) {
    if (FaketimeLibrary().empty())
        GTEST_SKIP() << "faketime is needed (scripts/setup.sh installs it)";
    WriteFile(dir_ / "quorin.Dat",
              "1,1,1,1,1,1,1,1,0,0,0,0,0,02:00:00,/bin/true,,Nightly\r\n"
              "1,1,1,1,1,1,1,1,0,0,0,0,0,02:00:00,/nonexistent/tool,,Broken\r\n");
    WriteFile(dir_ / "quorin.ini", "[System]\r\nRunMissed=1\r\nLogResults=1\r\n");
    std::string firstLog, englishErr, japaneseErr;
    for (const Language& l : kLanguages) {
        fs::remove(dir_ / "quorin.State");
        fs::remove(dir_ / "quorin.Runs");
        fs::remove(dir_ / "TaskLog.Log");
        std::string err;
        for (const char* start : {"2026-12-16 01:00:00", "2026-12-16 03:00:00"}) {
            auto env = Env(l.lang);
            env["TZ"] = "UTC";
            env["LD_PRELOAD"] = FaketimeLibrary();
            env["FAKETIME"] = std::string("@") + start;
            const std::string out = (dir_ / "quorin.err").string();
            fs::remove(out);
            Process p = Start((dir_ / "quorin").string(), {"--headless"}, dir_, env, out);
            // Once the state file exists the missed cards have run; the second run waits
            // for the result of the one that started, too.
            const bool second = start[12] == '3';
            EXPECT_TRUE(WaitFor(
                [&] {
                    const std::string log = ReadFile(dir_ / "TaskLog.Log");
                    return fs::exists(dir_ / "quorin.State") &&
                           (!second || log.find("] Finished Nightly") != std::string::npos);
                },
                60s))
                << l.lang << "\n"
                << ReadFile(out) << ReadFile(dir_ / "TaskLog.Log");
            p.Kill(SIGTERM);
            EXPECT_EQ(p.Wait(60s), 0) << l.lang;
            err += ReadFile(out);
        }
        const std::string log = ReadFile(dir_ / "TaskLog.Log");
        EXPECT_NE(log.find("] Executed Nightly (missed 2026 Dec/16 02:00:00)\r\n"),
                  std::string::npos)
            << l.lang << "\n"
            << log;
        EXPECT_NE(log.find("] Failure Broken (missed 2026 Dec/16 02:00:00)\r\n"), std::string::npos)
            << l.lang << "\n"
            << log;
        if (firstLog.empty())
            firstLog = log;
        EXPECT_EQ(log, firstLog) << l.lang;
        (l.japanese ? japaneseErr : englishErr) = err;
    }
    EXPECT_NE(japaneseErr, englishErr);
}

} // namespace
