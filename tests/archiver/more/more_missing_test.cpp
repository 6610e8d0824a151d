// The six families with none of their libraries beside the test: the messages that name
// the family and the library, probes that answer no, and a component that keeps its
// previous type.
#include <gtest/gtest.h>

#include <functional>

#include "archiver/archivefile.h"
#include "archiver/drivers/arj32.h"
#include "archiver/drivers/bga32.h"
#include "archiver/drivers/cab32.h"
#include "archiver/drivers/rar32.h"
#include "archiver/drivers/szip32.h"
#include "archiver/drivers/yz132.h"

namespace qd {
namespace {

std::string MessageOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const ENoArchiverDLL& e) {
        return std::string("ENoArchiverDLL: ") + e.what();
    } catch (const EArchiver& e) {
        return std::string("EArchiver: ") + e.what();
    }
    return "no exception";
}

TEST(MoreMissing, EachFamilyNamesItsLibrary) {
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[] { TSevenZip32 d; }, "ENoArchiverDLL: 7z 形式書庫 を扱うには 7-zip32.dll が 必要です。"},
        {[] { TCab32 d; }, "ENoArchiverDLL: CAB 形式書庫 を扱うには CAB32.DLL が 必要です。"},
        {[] { TRar32 d; }, "ENoArchiverDLL: RAR 形式書庫 を扱うには UNRAR32.DLL が 必要です。"},
        {[] { TArj32 d; }, "ENoArchiverDLL: ARJ 形式書庫 を扱うには UNARJ32J.DLL が 必要です。"},
        {[] { TBGA32 d; }, "ENoArchiverDLL: BGA 形式書庫 を扱うには BGA32.DLL が 必要です。"},
        {[] { TYZ1 d; }, "EArchiver: Yz1 形式書庫を扱うには YYZ32.DLL か YZ1.DLL が必要です。"},
    };
    for (const auto& [make, expected] : cases)
        EXPECT_EQ(MessageOf(make), expected);
    // YZ1 leaves no binding behind, so the next attempt tries both libraries again.
    EXPECT_EQ(TYZ1::Dll(), nullptr);
    EXPECT_EQ(MessageOf([] { TYZ1::LoadDLL(); }),
              "EArchiver: Yz1 形式書庫を扱うには YYZ32.DLL か YZ1.DLL が必要です。");
}

// For the catalogs each message carries its values apart: the family as a text to
// translate, the libraries' Windows names and the files the loader looked for here.
TEST(MoreMissing, TheMessagesCarryTheFamilyAndTheFilesLookedFor) {
    const struct {
        std::function<void()> make;
        const char* pattern;
        std::vector<std::string> values; // the texts of the values, in order
    } cases[] = {
        {[] { TSevenZip32 d; },
         "%1 を扱うには %2 が 必要です。",
         {"7z 形式書庫", "7-zip32.dll", "lib7-zip32.so"}},
        {[] { TArj32 d; },
         "%1 を扱うには %2 が 必要です。",
         {"ARJ 形式書庫", "UNARJ32J.DLL", "libunarj32j.so"}},
        {[] { TYZ1 d; },
         "Yz1 形式書庫を扱うには %1 か %2 が必要です。",
         {"YYZ32.DLL", "YZ1.DLL", "libyyz32.so", "libyz1.so"}},
    };
    for (const auto& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << c.pattern;
        } catch (const EArchiver& e) {
            const UiText& ui = e.Ui();
            EXPECT_STREQ(ui.Context(), "Archiver");
            EXPECT_EQ(ui.Source(), c.pattern);
            std::vector<std::string> values;
            for (const UiText& v : ui.Args())
                values.push_back(v.Text());
            EXPECT_EQ(values, c.values);
            EXPECT_EQ(e.what(), ui.Text());
        }
    }
    try {
        TCab32 d;
        ADD_FAILURE();
    } catch (const ENoArchiverDLL& e) {
        ASSERT_EQ(e.Ui().Args().size(), 3u);
        EXPECT_FALSE(e.Ui().Args()[0].IsValue()) << "the family is translated";
        EXPECT_STREQ(e.Ui().Args()[0].Context(), "Archiver");
        EXPECT_TRUE(e.Ui().Args()[2].IsValue()) << "a file name is not";
    }
}

TEST(MoreMissing, ProbesAnswerNoAndTheErrorComesAtTheFirstOperation) {
    const std::string self = "/proc/self/exe";
    EXPECT_FALSE(IsCabArchive(self));
    EXPECT_FALSE(IsRarArchive(self));
    EXPECT_FALSE(IsArjArchive(self));
    EXPECT_FALSE(IsBgaArchive(self));
    EXPECT_FALSE(IsYz1Archive(self));
    // A failed load leaves the binding in place (YZ1 excepted), so a driver is made and
    // the missing library is reported by the operation.
    try {
        TSevenZip32::LoadDLL();
    } catch (const ENoArchiverDLL&) {
    }
    TArchiveFile arc(nullptr);
    arc.SetFileName("x.7z");
    ASSERT_EQ(arc.ArchiverType(), at7z);
    std::vector<std::string> files{"/proc/self/exe"};
    EXPECT_EQ(MessageOf([&] { arc.PackFiles(nullptr, nullptr, "", TFileArgs{TFileArg{files}}); }),
              "ENoArchiverDLL: 7z 形式書庫 を扱うには 7-zip32.dll が 必要です。");
    // YZ1 raises at once and the component keeps its type and driver.
    EXPECT_THROW(arc.SetFileName("x.yz1"), EArchiver);
    EXPECT_EQ(arc.ArchiverType(), at7z);
    EXPECT_EQ(arc.FileName(), "x.7z");
}

} // namespace
} // namespace qd
