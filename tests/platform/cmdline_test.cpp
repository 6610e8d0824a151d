#include "platform/cmdline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

namespace qd {
namespace {

TEST(CmdlineTest, OptionsAndWordsTable) {
    struct Case {
        std::vector<std::string> args;
        std::string error;                          // expected error text ("" = none)
        std::map<std::string, std::string> options; // when no error
        std::vector<std::string> words;
    } cases[] = {
        {{}, "", {}, {}},
        {{"exec", "EXIT", "other"}, "", {}, {"exec", "EXIT", "other"}},
        {{"--job", "nightly", "exec", "exit"}, "", {{"job", "nightly"}}, {"exec", "exit"}},
        {{"exec", "--job=night ly", "exit"}, "", {{"job", "night ly"}}, {"exec", "exit"}},
        // A value that looks like a word or an option is still the value.
        {{"--job", "exec"}, "", {{"job", "exec"}}, {}},
        {{"--job", "--hidden"}, "", {{"job", "--hidden"}}, {}},
        {{"--hidden", "-"}, "", {{"hidden", ""}}, {"-"}},
        {{"--", "--help", "-x"}, "", {}, {"--help", "-x"}},
        {{"--help"}, "", {{"help", ""}}, {}},
        {{"--version", "exec"}, "", {{"version", ""}}, {"exec"}},
        {{"--bogus"}, "unknown option '--bogus'", {}, {}},
        {{"--bogus=1"}, "unknown option '--bogus'", {}, {}},
        {{"-x"}, "unknown option '-x'", {}, {}},
        {{"exec", "-job", "a"}, "unknown option '-job'", {}, {}},
        {{"--job"}, "option '--job' needs a value", {}, {}},
        {{"--hidden=1"}, "option '--hidden' takes no value", {}, {}},
        {{"--help=yes"}, "option '--help' takes no value", {}, {}},
        {{"--job", "a", "--job", "b"}, "option '--job' given twice", {}, {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += "[" + a + "]";
        const ParsedArgs p = ParseArgs(c.args, {"hidden"}, {"job"});
        EXPECT_EQ(p.Error, c.error) << shown;
        // The same message for the user's language: a pattern of the catalogs.
        EXPECT_EQ(p.ErrorUi.Text(), c.error) << shown;
        if (!c.error.empty())
            continue;
        EXPECT_EQ(p.Options, c.options) << shown;
        EXPECT_EQ(p.Words, c.words) << shown;
        EXPECT_EQ(p.Help, c.options.count("help") == 1) << shown;
        EXPECT_EQ(p.Version, c.options.count("version") == 1) << shown;
    }
}

// Each program knows only its own options.
TEST(CmdlineTest, OptionsOfAnotherProgramAreUnknown) {
    EXPECT_EQ(ParseArgs({"--hidden"}, {}, {"job"}).Error, "unknown option '--hidden'");
    EXPECT_EQ(ParseArgs({"--job", "a"}, {"hidden"}, {}).Error, "unknown option '--job'");
}

// What a call writes to standard output and standard error.
struct Written {
    std::string out, err;
    std::optional<int> answer;
};

template <class F> Written Capture(F call) {
    Written w;
    std::fflush(stdout);
    std::fflush(stderr);
    std::FILE* files[2] = {std::tmpfile(), std::tmpfile()};
    const int saved[2] = {dup(1), dup(2)};
    dup2(fileno(files[0]), 1);
    dup2(fileno(files[1]), 2);
    w.answer = call();
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved[0], 1);
    dup2(saved[1], 2);
    std::string* into[2] = {&w.out, &w.err};
    for (int i = 0; i < 2; ++i) {
        close(saved[i]);
        std::rewind(files[i]);
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, files[i])) > 0)
            into[i]->append(buf, n);
        std::fclose(files[i]);
    }
    return w;
}

// The program's answer in the user's language: its usage as given (translated already)
// and the error put into the language by the program's translation; the version and the
// program's name stay as they are.
TEST(CmdlineTest, StandardAnswersInTheUsersLanguage) {
    const auto translate = [](const UiText& t) { return "<" + t.Text() + ">"; };
    struct Case {
        std::vector<std::string> args;
        std::optional<int> answer;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--bogus"}, 2, "", "prog: <unknown option '--bogus'>\nUSAGE\n"},
        {{"--hidden=1"}, 2, "", "prog: <option '--hidden' takes no value>\nUSAGE\n"},
        {{"--help"}, 0, "USAGE\n", ""},
        {{"--version"}, 0, "prog 1.2\n", ""},
        {{"--hidden"}, std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        const ParsedArgs p = ParseArgs(c.args, {"hidden"}, {});
        const Written w =
            Capture([&] { return AnswerStandardOptions(p, "prog", "USAGE\n", "1.2", translate); });
        EXPECT_EQ(w.answer, c.answer) << c.args[0];
        EXPECT_EQ(w.out, c.out) << c.args[0];
        EXPECT_EQ(w.err, c.err) << c.args[0];
        // Without a translation the texts are those of the sources.
        if (c.answer == 2) {
            const Written plain =
                Capture([&] { return AnswerStandardOptions(p, "prog", "USAGE\n", "1.2"); });
            EXPECT_EQ(plain.err, "prog: " + p.Error + "\nUSAGE\n");
        }
    }
}

} // namespace
} // namespace qd
