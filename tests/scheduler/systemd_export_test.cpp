// The exported timers fire at the seconds the schedule launches a card, by
// `systemd-analyze calendar`; the units pass `systemd-analyze verify`; the words of the
// command line reach systemd as Quorin splits them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/clock.h"
#include "scheduler/duetimes.h"
#include "scheduler/systemdexport.h"
#include "support/files.h"
#include "support/process.h"
#include "support/timezone.h"

using namespace qd;
namespace fs = std::filesystem;

namespace {

using test::Quote;
using test::Shell;

// The reports as they read in their source language.
std::vector<std::string> Texts(const std::vector<UiText>& reports) {
    std::vector<std::string> out;
    for (const UiText& r : reports)
        out.push_back(r.Text());
    return out;
}

bool Have(const char* tool) {
    std::string out;
    // command -v exits with 0 only when the tool is found on PATH.
    return Shell(std::string("command -v ") + tool, out) == 0;
}

// The next `count` firings of the union of the expressions after the moment `now`
// ("yyyy-mm-dd hh:mm:ss" in the zone), by systemd's own calendar.
std::vector<std::string> SystemdFirings(const std::vector<std::string>& exprs,
                                        const std::string& zone, const std::string& now,
                                        int count) {
    // faketime makes systemd-analyze count from the given moment, and TZ sets the zone it reads
    // the expressions in.
    std::string cmd = "TZ=" + zone + " faketime " + Quote(now) +
                      " systemd-analyze calendar --iterations=" + std::to_string(count);
    for (const std::string& e : exprs)
        cmd += " " + Quote(e);
    std::string out;
    EXPECT_EQ(Shell(cmd, out), 0) << out;
    // Each expression lists its own firings, so the union is gathered in a set, which drops
    // duplicates and sorts them. The fixed-width date text sorts in time order.
    std::set<std::string> all;
    static const std::regex firing(
        R"((Next elapse|Iter\. #\d+): \w+ (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d))");
    for (std::sregex_iterator it(out.begin(), out.end(), firing), end; it != end; ++it)
        all.insert((*it)[2]);
    std::vector<std::string> v(all.begin(), all.end());
    // Each expression yields count firings, so the first count entries of the sorted union are
    // exactly the union's next count firings.
    if (v.size() > static_cast<size_t>(count))
        v.resize(count);
    return v;
}

std::vector<std::string> QuorinFirings(const TJOB_CARD& card, int64_t nowWall, int count) {
    std::vector<std::string> out;
    for (const LocalSecond& s : NextDueSeconds(card, nowWall, count, 20000)) {
        char buf[32];
        // Each due second is written in the same yyyy-mm-dd hh:mm:ss form that systemd prints, so
        // the two lists compare directly.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %s", s.year, s.month, s.day,
                      s.TimeText().c_str());
        out.push_back(buf);
    }
    return out;
}

} // namespace

TEST(SystemdExport, CalendarFiresAtTheScheduleSeconds) {
    if (!Have("systemd-analyze") || !Have("faketime"))
        GTEST_SKIP() << "systemd-analyze and faketime are needed (scripts/setup.sh installs them)";
    // The cards cover several weekdays, Sunday at the day's last second, day numbers 29 to 31, the
    // first and last days, both of those together, and every rule at once.
    const char* cards[] = {
        "1,1,0,1,0,0,1,0,0,0,0,0,0,09:30:15,p,,Mon Wed Sat",
        "1,0,0,0,0,0,0,1,0,0,0,0,0,23:59:59,p,,Sunday",
        "1,0,0,0,0,0,0,0,1,0,0,0,29,12:00:00,p,,Day 29",
        "1,0,0,0,0,0,0,0,1,0,0,0,30,00:00:00,p,,Day 30",
        "1,0,0,0,0,0,0,0,1,0,0,0,31,04:15:30,p,,Day 31",
        "1,0,0,0,0,0,0,0,0,1,0,0,0,01:00:00,p,,First day",
        "1,0,0,0,0,0,0,0,0,0,1,0,0,22:10:05,p,,Last day",
        "1,0,0,0,0,0,0,0,0,1,1,0,0,06:00:00,p,,First and last",
        "1,0,1,0,0,0,0,0,1,1,1,0,15,07:07:07,p,,Every rule",
    };
    // A leap year's February lies ahead of the start; Berlin adds two time changes.
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        test::ZoneGuard tz(zone);
        const std::string now = "2027-11-20 10:00:00";
        // The start moment counted in local wall-clock seconds: EncodeDate's day number moved to
        // the Unix epoch by UnixDateDelta, times 86400, plus ten hours. The figure is the same in
        // both zones because it counts local time.
        const int64_t nowWall =
            (static_cast<int64_t>(EncodeDate(2027, 11, 20)) - UnixDateDelta) * 86400 + 10 * 3600;
        for (const char* line : cards) {
            const TJOB_CARD card = CardFromLine(line);
            const std::vector<std::string> exprs = OnCalendarExpressions(card);
            ASSERT_FALSE(exprs.empty()) << line;
            // For each zone and card, systemd's next 50 firings after the start must equal the
            // schedule's own next 50 due seconds.
            EXPECT_EQ(SystemdFirings(exprs, zone, now, 50), QuorinFirings(card, nowWall, 50))
                << zone << " " << line;
        }
    }
}

TEST(SystemdExport, NeverDueOrInactiveCardsGetNoUnitsAndAReason) {
    test::TempDir dir;
    TJobCards cards{};
    cards[0] = CardFromLine("0,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,Inactive");
    cards[1] = CardFromLine("1,0,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,No day");
    cards[2] = CardFromLine("1,0,0,0,0,0,0,0,1,0,0,0,32,09:30:00,/bin/true,,Day 32");
    cards[3] = CardFromLine("1,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/no/such/program,,Missing");
    cards[4] = CardFromLine("1,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,Runs");
    // Only Runs, the fifth card, is due and has a program, so it alone gets units, named by its
    // one-based line number padded to three digits.
    const ExportReport r = ExportSystemdUnits(cards, false, dir.Path());
    EXPECT_TRUE(r.error.Empty()) << r.error.Text();
    EXPECT_EQ(r.written,
              (std::vector<std::string>{"quorin-card-005.timer", "quorin-card-005.service"}));
    EXPECT_EQ(Texts(r.skipped),
              (std::vector<std::string>{
                  "line 001 (Inactive): never due, the card is not active",
                  "line 002 (No day): never due, no weekday, day number, first day "
                  "or last day is chosen",
                  "line 003 (Day 32): never due, day number 32 is no day of any month",
                  "line 004 (Missing): no program to start in \"/no/such/program\"",
              }));
    // The folder holds just those two files; a skipped card leaves nothing behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(SystemdExport, UnitsPassVerifyAndKeepEveryWord) {
    if (!Have("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is needed (scripts/setup.sh installs it)";
    test::TempDir dir;
    // A program in a folder with a blank and a percent sign, started with arguments
    // that need quoting.
    const std::string progDir = dir / "my tools 100%";
    fs::create_directories(progDir);
    const std::string prog = progDir + "/show args";
    std::ofstream(prog) << "#!/bin/sh\nexit 0\n";
    chmod(prog.c_str(), 0755);
    TJobCards cards{};
    // The argument holds a quoted pair of words, a percent sign, an escaped quote and $HOME, each
    // of which needs its own quoting.
    cards[0] = CardFromLine("1,1,0,0,0,0,0,0,0,1,1,1,0,09:30:00," + prog +
                            R"(,"two words" 50% a\"b $HOME,Backup 100% done)");
    cards[1] = CardFromLine("1,0,0,0,0,0,1,1,1,0,0,0,31,23:00:00,/bin/true,,Weekend");
    const std::string out = dir / "units";
    // Both settings of persistent must give units that pass verify; only the timer's Persistent
    // line depends on it.
    for (bool persistent : {false, true}) {
        const ExportReport r = ExportSystemdUnits(cards, persistent, out);
        ASSERT_TRUE(r.error.Empty()) << r.error.Text();
        ASSERT_EQ(r.written.size(), 4u);
        std::string output;
        std::string cmd = "cd " + Quote(out) + " && systemd-analyze verify --man=no";
        for (const std::string& f : r.written)
            cmd += " ./" + f;
        EXPECT_EQ(Shell(cmd, output), 0) << output;
        // verify must not only succeed but print nothing at all, not even warnings.
        EXPECT_EQ(output, "");
        const std::string timer = test::ReadFile(out + "/quorin-card-001.timer");
        EXPECT_NE(timer.find("Description=Backup 100%% done\n"), std::string::npos) << timer;
        EXPECT_NE(timer.find("AccuracySec=1s\n"), std::string::npos);
        EXPECT_EQ(timer.find("Persistent=true\n") != std::string::npos, persistent);
    }
    // The words of the line as Quorin splits it, in systemd's quoting.
    const std::string service = test::ReadFile(out + "/quorin-card-001.service");
    const std::string progWord = std::regex_replace(prog, std::regex("%"), "%%");
    // In ExecStart the @ prefix passes the second word as the program's argv[0], and : turns off
    // systemd's environment-variable expansion, so $HOME reaches the program as written.
    EXPECT_NE(service.find("ExecStart=\"@:" + progWord + "\" \"" + progWord +
                           R"(" "two words" "50%%" "a\"b" "$HOME")" + "\n"),
              std::string::npos)
        << service;

    // systemd reads each quoted word back as it was: the executable's name in systemd's
    // own report shows the decoded word.
    for (const std::string word : {"plain", "two words", "50%", "%d%%", "say \"hi\"", "back\\slash",
                                   "$HOME", "it's", "a\\\"b"}) {
        const std::string unit = dir / "word.service";
        // A path under /nonexistent makes verify name the decoded command in its complaint, which
        // shows how systemd read the quoted word back.
        std::ofstream(unit) << "[Service]\nExecStart=" << SystemdQuoteWord("/nonexistent/" + word)
                            << "\n";
        std::string output;
        Shell("systemd-analyze verify --man=no " + Quote(unit), output);
        const bool named =
            output.find("Command /nonexistent/" + word + " is not executable") !=
                std::string::npos ||
            output.find("special characters: /nonexistent/" + word + "\n") != std::string::npos;
        EXPECT_TRUE(named) << word << "\n" << output;
    }
}

TEST(SystemdExport, ShippedUserUnitPassesVerify) {
    if (!Have("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is needed (scripts/setup.sh installs it)";
    test::TempDir dir;
    // The unit as shipped, pointed at the quorin of this build.
    std::string unit = test::ReadFile(QD_SOURCE_DIR "/dist/systemd/quorin.service");
    // The shipped unit starts quorin from PATH; it is pointed at this build's binary so verify can
    // find an executable.
    const std::string installed = "ExecStart=quorin --headless";
    const size_t at = unit.find(installed);
    ASSERT_NE(at, std::string::npos) << unit;
    unit.replace(at, installed.size(), "ExecStart=" QD_BIN_DIR "/quorin --headless");
    std::ofstream(dir / "quorin.service") << unit;
    fs::create_directory(dir / "run");
    // A private runtime folder with mode 0700 is set for verify --user.
    chmod((dir / "run").c_str(), 0700);
    std::string output;
    EXPECT_EQ(Shell("cd " + Quote(dir.Path()) + " && XDG_RUNTIME_DIR=" + Quote(dir / "run") +
                        " systemd-analyze verify --user --man=no ./quorin.service",
                    output),
              0)
        << output;
}

TEST(SystemdExport, HostileTextInACardAddsNoSetting) {
    if (!Have("systemd-analyze"))
        GTEST_SKIP() << "systemd-analyze is needed (scripts/setup.sh installs it)";
    using namespace std::string_literals;
    // What follows a line break in a card's text would be a setting of its own: a
    // section header and a program that systemd would start before the card's.
    const std::string inject = "[Service]\nExecStartPre=/nonexistent/injected";
    struct Case {
        const char* what;
        std::string program, argument, note;
        std::string description; // the Description= value written, or "" when refused
        std::string refusal;     // the reason the card gets no units
    } cases[] = {
        {"NUL in the note", "/bin/true", "", "Backup\0"s + inject,
         "Backup\\x00[Service]\\x0aExecStartPre=/nonexistent/injected", ""},
        {"LF in the note", "/bin/true", "", "Backup\n" + inject,
         "Backup\\x0a[Service]\\x0aExecStartPre=/nonexistent/injected", ""},
        {"CR in the note", "/bin/true", "", "Backup\r" + inject,
         "Backup\\x0d[Service]\\x0aExecStartPre=/nonexistent/injected", ""},
        {"terminal controls in the note", "/bin/true", "",
         "\x1b[31mred\x7f \xc2\x9b"
         "0m",
         "\\x1b[31mred\\x7f \\xc2\\x9b0m", ""},
        {"tab in the note", "/bin/true", "", "a\tb", "a\\tb", ""},
        {"backslash ending the note", "/bin/true", "", "C:\\Backup\\", "C:\\Backup\\\\", ""},
        {"LF in an argument", "/bin/true", "\"x\n" + inject + "\"", "Args", "Args", ""},
        {"NUL in an argument", "/bin/true", "\"a\0b\""s, "Zero arg", "",
         "line 001 (Zero arg): the command line holds a NUL character, which no program "
         "can receive"},
        {"NUL in the program", "/bin/true\0/x\n"s + inject, "", "Zero\0prog"s, "",
         "line 001 (Zero\\x00prog): the command line holds a NUL character, which no program "
         "can receive"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        TJobCards cards{};
        cards[0] = CardFromLine("1,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,Card");
        cards[0].Program = c.program;
        cards[0].Argument = c.argument;
        // The argument flag is set only when a case has an argument, so the others start the
        // program alone.
        cards[0].ArgCheck = !c.argument.empty();
        cards[0].Note = c.note;
        const std::string out = dir / "units";
        const ExportReport r = ExportSystemdUnits(cards, true, out);
        ASSERT_TRUE(r.error.Empty()) << c.what << ": " << r.error.Text();
        if (!c.refusal.empty()) {
            EXPECT_TRUE(r.written.empty()) << c.what;
            EXPECT_EQ(Texts(r.skipped), std::vector<std::string>{c.refusal}) << c.what;
            continue;
        }
        ASSERT_EQ(r.written.size(), 2u) << c.what;
        // The only keys allowed in each file; any key that the hostile text injected would show up
        // as extra.
        const std::set<std::string> keysOf[] = {
            {"[Unit]", "Description", "[Timer]", "OnCalendar", "AccuracySec", "Persistent", "Unit",
             "[Install]", "WantedBy"},
            {"[Unit]", "Description", "[Service]", "Type", "ExecStart"},
        };
        for (int f = 0; f < 2; ++f) {
            const std::string text = test::ReadFile(out + "/" + r.written[f]);
            // Lines end at LF, CR or NUL for systemd; every byte is printable text or LF.
            std::set<std::string> keys;
            std::string line;
            // The text is split at LF, CR and NUL as systemd splits it, and the sentinel newline
            // at i == size flushes a final line that has no line end.
            for (size_t i = 0; i <= text.size(); ++i) {
                const char ch = i < text.size() ? text[i] : '\n';
                if (ch != '\n' && ch != '\r' && ch != '\0') {
                    line += ch;
                    continue;
                }
                if (!line.empty())
                    keys.insert(line[0] == '[' ? line : line.substr(0, line.find('=')));
                line.clear();
            }
            EXPECT_EQ(keys, keysOf[f]) << c.what << "\n" << text;
            for (size_t i = 0; i < text.size(); ++i) {
                const auto u = static_cast<unsigned char>(text[i]);
                // A 0xC2 lead byte followed by a byte up to 0x9F is the UTF-8 form of a C1
                // control, like the one in the terminal-controls case.
                const bool c1 = u == 0xc2 && i + 1 < text.size() &&
                                static_cast<unsigned char>(text[i + 1]) <= 0x9f;
                EXPECT_TRUE((u >= 0x20 && u != 0x7f && !c1) || u == '\n')
                    << c.what << ": byte " << int(u) << " at " << i << "\n"
                    << text;
            }
            // The Description must appear on its own line, with each control byte written in its
            // escaped form.
            EXPECT_NE(text.find("\nDescription=" + c.description + "\n"), std::string::npos)
                << c.what << "\n"
                << text;
        }
        std::string output;
        EXPECT_EQ(Shell("cd " + Quote(out) + " && systemd-analyze verify --man=no ./" +
                            r.written[0] + " ./" + r.written[1],
                        output),
                  0)
            << c.what << "\n"
            << output;
        // The units written for each hostile case must still pass verify without a single warning.
        EXPECT_EQ(output, "") << c.what;
    }
}
