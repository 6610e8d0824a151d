#include "platform/cmdline.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace qd
