// The six families with none of their libraries beside the test: the messages that name
// the family and the library (or, for BGA and YZ1, which have no library on this system,
// say that the family is not supported here), probes that answer no, and a component
// that keeps its previous type.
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

// The messages of a family that this system does not support, without and with the
// archive the operation is on.
std::string NotSupported(const std::string& family) {
    return "ENoArchiverDLL: " + family +
           " are not supported on this system: no archiver library for them exists on Linux";
}
std::string NotSupported(const std::string& family, const std::string& archive) {
    return "ENoArchiverDLL: Cannot handle \"" + archive + "\": " + family +
           " are not supported on this system, as no archiver library for them exists on Linux";
}

TEST(MoreMissing, EachFamilyNamesItsLibrary) {
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[] { TSevenZip32 d; }, "ENoArchiverDLL: 7z 形式書庫 を扱うには 7-zip32.dll が 必要です。"},
        {[] { TCab32 d; }, "ENoArchiverDLL: CAB 形式書庫 を扱うには CAB32.DLL が 必要です。"},
        {[] { TRar32 d; }, "ENoArchiverDLL: RAR 形式書庫 を扱うには UNRAR32.DLL が 必要です。"},
        {[] { TArj32 d; }, "ENoArchiverDLL: ARJ 形式書庫 を扱うには UNARJ32J.DLL が 必要です。"},
    };
    for (const auto& [make, expected] : cases)
        EXPECT_EQ(MessageOf(make), expected);
}

// BGA and YZ1 have no library on this system: every way to reach one of their archives
// says that the family is not supported here, naming the archive when the operation has
// one, while a family whose library is merely missing keeps asking for it.
TEST(MoreMissing, FamiliesWithoutALibraryHereAreNotSupported) {
    const std::string bga = "BGA 形式書庫", yz1 = "YZ1 形式書庫";
    const std::string arjMissing =
        "ENoArchiverDLL: ARJ 形式書庫 を扱うには UNARJ32J.DLL が 必要です。";
    // A failed first load leaves the BGA and ARJ bindings in place, so their drivers are
    // made and each operation reports; YZ1 keeps none and fails at every creation.
    TBGA32::FreeDLL();
    TArj32::FreeDLL();
    EXPECT_EQ(MessageOf([] { TBGA32::LoadDLL(); }), NotSupported(bga));
    EXPECT_EQ(MessageOf([] { TArj32::LoadDLL(); }), arjMissing);
    TBGA32 bgaDriver;
    TArj32 arjDriver;
    const TArchiverOptions o;
    const TFileArgs files{TFileArg{std::vector<std::string>{"/in/a.txt"}}};
    std::string out(64, '\0');
    TEntryInfoEx info{};
    const struct {
        const char* what;
        std::function<void()> op;
        std::string expected;
    } cases[] = {
        {"BGA pack",
         [&] {
             bgaDriver.PackFiles({nullptr, "/d/p.gza", o, "", files}, out);
         },
         NotSupported(bga, "/d/p.gza")},
        {"BGA extract",
         [&] {
             bgaDriver.ExtractFiles({nullptr, "/d/x.bza", o, "/to", files}, out);
         },
         NotSupported(bga, "/d/x.bza")},
        {"BGA delete",
         [&] {
             bgaDriver.DeleteFiles({nullptr, "/d/d.gza", o, "", files}, out);
         },
         NotSupported(bga, "/d/d.gza")},
        {"BGA check", [&] { bgaDriver.CheckArchive("/d/c.gza", 2, 0); },
         NotSupported(bga, "/d/c.gza")},
        {"BGA list", [&] { bgaDriver.OpenArchive(nullptr, "/d/l.gza", 0); },
         NotSupported(bga, "/d/l.gza")},
        {"BGA list, no archive named", [&] { bgaDriver.FindFirst(nullptr, info, "*"); },
         NotSupported(bga)},
        {"BGA pack by the component",
         [] {
             TArchiveFile f(nullptr);
             f.SetFileName("/d/f.gza");
             f.PackFiles(nullptr, nullptr, "", TFileArgs{"/proc/self/exe"});
         },
         NotSupported(bga, "/d/f.gza")},
        {"YZ1 driver", [] { TYZ1 d; }, NotSupported(yz1)},
        {"YZ1 chosen by the name",
         [] {
             TArchiveFile f(nullptr);
             f.SetFileName("/d/y.yz1");
         },
         NotSupported(yz1, "/d/y.yz1")},
        {"YZ1 chosen for a named file",
         [] {
             TArchiveFile f(nullptr);
             f.SetFileName("/d/n.dat");
             f.SetArchiverType(atYz1);
         },
         NotSupported(yz1, "/d/n.dat")},
        {"YZ1 chosen with no file", [] { TArchiveFile(nullptr).SetArchiverType(atYz1); },
         NotSupported(yz1)},
        {"ARJ extract",
         [&] {
             arjDriver.ExtractFiles({nullptr, "/d/x.arj", o, "/to", files}, out);
         },
         arjMissing},
        {"ARJ chosen by the name",
         [] {
             TArj32::FreeDLL();
             TArchiveFile f(nullptr);
             f.SetFileName("/d/a.arj");
         },
         arjMissing},
        {"RAR chosen by the name",
         [] {
             TRar32::FreeDLL();
             TArchiveFile f(nullptr);
             f.SetFileName("/d/r.rar");
         },
         "ENoArchiverDLL: RAR 形式書庫 を扱うには UNRAR32.DLL が 必要です。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageOf(c.op), c.expected) << c.what;
    // YZ1 leaves no binding behind, so the next attempt tries both libraries again.
    EXPECT_EQ(TYZ1::Dll(), nullptr);
    TBGA32::FreeDLL();
    TArj32::FreeDLL();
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
         "%1 are not supported on this system: no archiver library for them exists on Linux",
         {"YZ1 形式書庫"}},
        {[] {
             TBGA32::FreeDLL();
             TArchiveFile f(nullptr);
             f.SetFileName("/d/b.gza");
         },
         "Cannot handle \"%2\": %1 are not supported on this system, as no archiver library for "
         "them exists on Linux",
         {"BGA 形式書庫", "/d/b.gza"}},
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
    EXPECT_THROW(arc.SetFileName("x.yz1"), ENoArchiverDLL);
    EXPECT_EQ(arc.ArchiverType(), at7z);
    EXPECT_EQ(arc.FileName(), "x.7z");
}

} // namespace
} // namespace qd
