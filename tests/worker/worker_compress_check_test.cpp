// The compress step checks the archive the archiver made before the worker may put it
// in the destination's place. Run beside a recording UNLHA32.DLL whose command reports
// success without writing anything and whose check accepts only files that begin with
// "FAKEARC": what lies at the archive's name decides the outcome.
#include <gtest/gtest.h>

#include <string>

#include "support/files.h"
#include "worker/compress.h"

namespace qd {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(WorkerCompressCheck, AnArchiveThatFailsItsCheckIsAFailure) {
    struct Case {
        const char* content; // nullptr: the archiver made no file
        int result;
        const char* why;
    } cases[] = {
        {"FAKEARC and entries", 0, ""},
        {"half an archive", kArchiveCheckFailed, "the new archive does not pass its check"},
        {nullptr, 0, ""}, // nothing to check; the caller sees that no archive exists
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "source.txt", "data");
        const std::string archive = dir / "new.lzh";
        if (c.content != nullptr)
            WriteFile(archive, c.content);
        UiText why;
        EXPECT_EQ(CompressFile(nullptr, nullptr, dir / "source.txt", archive, nullptr, &why),
                  c.result)
            << (c.content ? c.content : "no file");
        EXPECT_EQ(why.Text(), c.why);
        if (!why.Empty()) {
            EXPECT_STREQ(why.Context(), "Job");
        }
    }
}

} // namespace
} // namespace qd
