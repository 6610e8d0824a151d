// The ZIP and TAR families with libraries missing: built twice, beside only UNZIP32.DLL
// and beside no library at all.
#include <gtest/gtest.h>

#include "../archiver_test_support.h"
#include "../fileargs.h"
#include "archiver/archivefile.h"
#include "archiver/drivers/tar32.h"
#include "archiver/drivers/zip32.h"

namespace qd {
namespace {

using arctest::Quote;
using arctest::Shell;
using arctest::TempDir;
using arctest::WriteFile;

using arctest::Files;

// Runs f and returns what() of an E it throws, or a fixed text when nothing is thrown, so a
// mismatch prints readably. Exceptions of other types propagate to the test.
template <typename E, typename F> std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "(no exception)";
}

// The texts of the values that the error's message carries beside its source text.
template <typename E, typename F> std::vector<std::string> ValuesOf(F&& f) {
    // The list stays empty when f throws nothing.
    std::vector<std::string> values;
    try {
        f();
    } catch (const E& e) {
        // The values substituted into the message, such as the platform file names.
        for (const UiText& v : e.Ui().Args())
            values.push_back(v.Text());
    }
    return values;
}

// The ZIP binding loads without any library, so choosing a .zip name works. Packing then fails
// naming both libraries that can pack, and nothing is written to disk.
TEST(ZipMissing, CreatingTheDriverNeverRaisesAndPackingNeedsZip32j) {
    TempDir dir;
    WriteFile(dir / "a.txt", "a");
    TArchiveFile af(nullptr);
    af.SetFileName(dir / "a.zip"); // the ZIP binding never raises on loading
    ASSERT_EQ(af.ArchiverType(), atZip);
    EXPECT_EQ(
        MessageOf<EArchiver>([&] { af.PackFiles(nullptr, nullptr, "", Files({dir / "a.txt"})); }),
        "ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。");
    // The files looked for on this system go with it, for the catalogs to name.
    EXPECT_EQ(
        ValuesOf<EArchiver>([&] { af.PackFiles(nullptr, nullptr, "", Files({dir / "a.txt"})); }),
        (std::vector<std::string>{"libzip32j.so", "liblmzip32.so"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.zip"));
}

// The self-extractor error carries the archive kind "zip", an empty self-extractor kind and the
// required library's usual name. Its fourth value is the file name actually looked for on this
// platform.
TEST(ZipMissing, SelfExtractorNamesZip32j) {
    TZip32 zip;
    TArchiverOptions o;
    std::string out;
    try {
        zip.MakeSfx({nullptr, "/a.zip", o, ""}, out);
        FAIL();
    } catch (const ESfxNoRequiredFile& e) {
        EXPECT_EQ(e.ArchiveKind(), "zip");
        EXPECT_EQ(e.SfxKind(), "");
        EXPECT_EQ(e.RequiredFile(), "ZIP32J.DLL");
        ASSERT_EQ(e.Ui().Args().size(), 4u);
        EXPECT_EQ(e.Ui().Args()[3].Text(), "libzip32j.so") << "the file looked for here";
    }
}

// For the TAR family, choosing the name raises ENoArchiverDLL and the type stays atAutoDetect. The
// content probe gives atNone rather than throwing.
TEST(TarMissing, TheTarFamilyNeedsTar32) {
    const std::string expected = "tar/tgz/taz/bz2 形式書庫 を扱うには TAR32.DLL が 必要です。";
    TArchiveFile af(nullptr);
    EXPECT_EQ(MessageOf<ENoArchiverDLL>([&] { af.SetFileName("/x/a.tgz"); }), expected);
    EXPECT_EQ(af.ArchiverType(), atAutoDetect);
    EXPECT_EQ(TarArchiveType("/x/a.tgz"), atNone);
}

#ifdef QD_ZIPTAR_UNZIP_ONLY

// Only the unzip library is present: checking, probing, listing, extracting to a folder and
// extracting to memory all work on an archive made by the system zip tool.
TEST(ZipMissing, OnlyUnzipExtractsListsAndChecks) {
    TempDir dir;
    WriteFile(dir / "in/a.txt", "alpha");
    ASSERT_EQ(Shell("cd " + Quote(dir / "in") + " && zip -q ../a.zip a.txt"), 0);
    TZip32 zip;
    EXPECT_EQ(TZip32::Dll()->Zip32jModule(), nullptr);
    EXPECT_NE(TZip32::Dll()->UnzipModule(), nullptr);
    EXPECT_NE(zip.CheckArchive(dir / "a.zip", 0, 0), 0);
    EXPECT_TRUE(IsZipArchive(dir / "a.zip"));
    HARC h = zip.OpenArchive(nullptr, dir / "a.zip", 0);
    ASSERT_NE(h, nullptr);
    TEntryInfoEx info{};
    ASSERT_EQ(zip.FindFirst(h, info, "*"), 0);
    EXPECT_STREQ(info.Info.szFileName, "a.txt");
    zip.CloseArchive(h);
    TArchiverOptions o;
    std::string out(256, '\0');
    ASSERT_EQ(zip.ExtractFiles({nullptr, dir / "a.zip", o, dir / "x", Files({}), false}, out), 0);
    EXPECT_EQ(arctest::ReadFile(dir / "x/a.txt"), "alpha");
    BYTE buf[16];
    DWORD written = 0;
    ASSERT_EQ(zip.ExtractMem({nullptr, dir / "a.zip", o}, "a.txt", buf, sizeof buf, &written), 0);
    // 5 is the length of "alpha".
    EXPECT_EQ(written, 5u);
    // Deleting needs the "Zip" entry, which only ZIP32J.DLL or LMZIP32.DLL has.
    EXPECT_EQ(MessageOf<EEntryNotFound>([&] {
                  zip.DeleteFiles({nullptr, dir / "a.zip", o, "", Files({"a.txt"}), false}, out);
              }),
              "Zip のエントリが DLL に見つかりませんでした。");
}

#else

// Without any library, each operation raises its own message. Extraction names both libraries that
// can extract, Delete and Update both need the "Zip" entry, and Open and Check name their UnZip
// entries.
TEST(ZipMissing, NoLibraryGivesEachOperationsMessage) {
    TZip32 zip;
    TArchiverOptions o;
    std::string out;
    EXPECT_EQ(MessageOf<EArchiver>([&] {
                  zip.ExtractFiles({nullptr, "/a.zip", o, "", Files({}), false}, out);
              }),
              "ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。");
    EXPECT_EQ(ValuesOf<EArchiver>([&] {
                  zip.ExtractFiles({nullptr, "/a.zip", o, "", Files({}), false}, out);
              }),
              (std::vector<std::string>{"libunzip32.so", "liblmzip32.so"}));
    EXPECT_EQ(MessageOf<EEntryNotFound>([&] {
                  zip.DeleteFiles({nullptr, "/a.zip", o, "", Files({"a"}), false}, out);
              }),
              "Zip のエントリが DLL に見つかりませんでした。");
    EXPECT_EQ(MessageOf<EEntryNotFound>([&] {
                  zip.UpdateFiles({nullptr, "/a.zip", o, "", Files({"a"}), false}, out);
              }),
              "Zip のエントリが DLL に見つかりませんでした。");
    EXPECT_EQ(MessageOf<EEntryNotFound>([&] { zip.OpenArchive(nullptr, "/a.zip", 0); }),
              "UnZipOpenArchive のエントリが DLL に見つかりませんでした。");
    EXPECT_EQ(MessageOf<EEntryNotFound>([&] { zip.CheckArchive("/a.zip", 0, 0); }),
              "UnZipCheckArchive のエントリが DLL に見つかりませんでした。");
    // The owner-window entries are looked for in UNZIP32.DLL only, with the binding's
    // ordinary message (naming the module the platform reports for no module).
    const std::string m = MessageOf<EEntryNotFound>([&] { zip.SetOwnerWindow(nullptr, nullptr); });
    EXPECT_NE(m.find(" に UnZipSetOwnerWindowEx のエントリが見つかりません。"), std::string::npos)
        << m;
    // The probe gives false instead of raising.
    EXPECT_FALSE(IsZipArchive("/a.zip"));
}

#endif

} // namespace
} // namespace qd
