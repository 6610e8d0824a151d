// The ZIP driver beside only LMZIP32.DLL (a stand-in): packing uses the "-ru" line
// without the file-name filter and deletes the old archive first, every entry is found
// under LMZIP32.DLL's spelling, self-extractors are refused, and the owner-window
// entries are looked for in UNZIP32.DLL only.
#include <gtest/gtest.h>

#include "../archiver_test_support.h"
#include "../fileargs.h"
#include "archiver/drivers/zip32.h"
#include "platform/dynlib.h"

namespace qd {
namespace {

using arctest::TempDir;
using arctest::WriteFile;

using arctest::Files;

std::string Last(const char* what) {
    HMODULE lm = TZip32::Dll()->LmZipModule();
    auto fn = reinterpret_cast<const char* (*)()>(GetProcAddress(lm, what));
    return fn ? fn() : "(no stand-in)";
}

bool ArchiveExisted() {
    auto fn = reinterpret_cast<int (*)()>(
        GetProcAddress(TZip32::Dll()->LmZipModule(), "LmTestArchiveExisted"));
    return fn && fn() != 0;
}

TEST(ZipWithLmZip, PackingDeletesTheOldArchiveAndSendsTheRuLine) {
    TempDir dir;
    const std::string arc = dir / "a.zip";
    WriteFile(arc, "old archive");
    TZip32 zip;
    ASSERT_NE(TZip32::Dll()->LmZipModule(), nullptr);
    TArchiverOptions o;
    o.Setc(1);
    o.Setx(0);
    o.Setjm(9); // ZIP32J switches are not part of this line
    std::string out(64, '\0');
    ASSERT_EQ(zip.PackFiles({nullptr, arc, o, "/base", Files({"-a\\[b]"}), false}, out), 0);
    EXPECT_EQ(zip.CommandLine(), "-ru -o -j  \"" + arc + "\" \"-a\\[b]\" ");
    EXPECT_EQ(Last("LmTestLastEntry"), "Zip");
    EXPECT_EQ(Last("LmTestLastCommand"), zip.CommandLine());
    EXPECT_FALSE(ArchiveExisted());
}

TEST(ZipWithLmZip, OtherOperationsUseLmZipsEntries) {
    TZip32 zip;
    TArchiverOptions o;
    std::string out(64, '\0');
    ASSERT_EQ(zip.ExtractFiles({nullptr, "/a.zip", o, "", Files({"x[1]"}), false}, out), 0);
    EXPECT_EQ(Last("LmTestLastEntry"), "Unzip"); // "UnZip" spelled with a lower-case z
    EXPECT_EQ(Last("LmTestLastCommand"), "-x  \"/a.zip\" \"x[[]1]\" ");
    ASSERT_EQ(zip.DeleteFiles({nullptr, "/a.zip", o, "/base", Files({"x"}), false}, out), 0);
    EXPECT_EQ(Last("LmTestLastEntry"), "Zip");
    EXPECT_EQ(Last("LmTestLastCommand"), "-d -D  \"/a.zip\" \"x\" ");
    ASSERT_EQ(zip.UpdateFiles({nullptr, "/a.zip", o, "", Files({"x"}), false}, out), 0);
    EXPECT_EQ(Last("LmTestLastCommand"), "-f -D  \"/a.zip\" \"x\" ");
    EXPECT_NE(zip.CheckArchive("/a.zip", 0, 8), 0);
    HARC h = zip.OpenArchive(nullptr, "/a.zip", 0);
    EXPECT_EQ(h, reinterpret_cast<HARC>(7));
    EXPECT_EQ(zip.CloseArchive(h), 0);
}

TEST(ZipWithLmZip, SelfExtractorAndOwnerWindowAreRefused) {
    TZip32 zip;
    TArchiverOptions o;
    std::string out;
    EXPECT_THROW(zip.MakeSfx({nullptr, "/a.zip", o, ""}, out), ESfxNoRequiredFile);
    try {
        zip.SetOwnerWindow(reinterpret_cast<HWND>(1), nullptr);
        FAIL();
    } catch (const EEntryNotFound& e) {
        EXPECT_NE(
            std::string(e.what()).find(" に UnZipSetOwnerWindowEx のエントリが見つかりません。"),
            std::string::npos)
            << e.what();
    }
}

} // namespace
} // namespace qd
