/*
 * Checks which job names JobNameError accepts and refuses, how JobFilePath joins a folder and a
 * name into an .ini path, and how JobCaption builds the dialog's caption. The caption keeps the
 * job's name as an untranslated argument.
 */
#include "worker/jobname.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

// Up to 200 characters are accepted and 201 are refused. Names that are empty, hold '/', begin
// with '.', or hold a tab, newline, NUL or DEL are refused. The length-5 constructor keeps the
// NUL, which a plain literal would end at.
TEST(JobNameTest, AcceptedAndRefusedNamesTable) {
    struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {"nightly", true},
        {"Backup 2 (weekly)", true},
        {"a.b", true},
        {"dorvane", true},
        {"ジョブ", true},
        {std::string(200, 'n'), true},
        {"", false},
        {std::string(201, 'n'), false},
        {"a/b", false},
        {"/etc/passwd", false},
        {"..", false},
        {"../x", false},
        {".hidden", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {std::string("nul\0x", 5), false},
        {"del\x7f", false},
    };
    for (const auto& c : cases) {
        const UiText why = JobNameError(c.name);
        // An empty reason means the name is accepted.
        EXPECT_EQ(why.Empty(), c.accepted) << "[" << c.name << "]";
        if (!c.accepted) {
            // A refusal reason carries the "Job" translation context.
            EXPECT_STREQ(why.Context(), "Job") << "a reason to translate: " << why.Text();
        }
    }
}

TEST(JobNameTest, FileAndCaption) {
    // A folder ending in '/' gets no second slash, and a folder without one gets a slash added, as
    // with "/opt/d".
    EXPECT_EQ(JobFilePath("/home/u/.config/dorvane/", "nightly"),
              "/home/u/.config/dorvane/nightly.ini");
    EXPECT_EQ(JobFilePath("/opt/d", "a b"), "/opt/d/a b.ini");
    EXPECT_EQ(JobCaption("").Text(), "JOB CARD Dialog");
    EXPECT_EQ(JobCaption("nightly").Text(), "JOB CARD Dialog - nightly");
    // The job's name is a value of the caption, never translated.
    EXPECT_EQ(JobCaption("nightly").Source(), "JOB CARD Dialog - %1");
    // The caption has one argument, and it is a value, so the name is put into "%1" as it stands.
    ASSERT_EQ(JobCaption("nightly").Args().size(), 1u);
    EXPECT_TRUE(JobCaption("nightly").Args()[0].IsValue());
}

} // namespace
} // namespace qd
