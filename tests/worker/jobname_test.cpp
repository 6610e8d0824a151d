#include "worker/jobname.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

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
    for (const auto& c : cases)
        EXPECT_EQ(JobNameError(c.name).empty(), c.accepted) << "[" << c.name << "]";
}

TEST(JobNameTest, FileAndCaption) {
    EXPECT_EQ(JobFilePath("/home/u/.config/dorvane/", "nightly"),
              "/home/u/.config/dorvane/nightly.ini");
    EXPECT_EQ(JobFilePath("/opt/d", "a b"), "/opt/d/a b.ini");
    EXPECT_EQ(JobCaption(""), "JOB CARD Dialog");
    EXPECT_EQ(JobCaption("nightly"), "JOB CARD Dialog - nightly");
}

} // namespace
} // namespace qd
