// The archive component, type detection and the LHA family when UNLHA32.DLL cannot be
// found (nothing named so lies beside this test).
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "archiver/archivefile.h"
#include "archiver/drivers/lha32.h"

namespace qd {
namespace {

// Exact text of the ENoArchiverDLL raised when the LHA library cannot be loaded. The driver test
// and the component test both compare what() against it byte for byte.
const char* const kMissingLha = "LHA 形式書庫 を扱うには UNLHA32.DLL が 必要です。";

// Detection with true lets the name decide, so none of these paths has to exist. Upper-case
// extensions such as .LZH and .JAR match like lower-case ones, and ".tar.gz" is taken as one
// two-part suffix giving atTgz. Only the last path component counts: "/d.lzh/noext" has no
// extension and gives atNone, as does the empty name.
TEST(DetectArchiverType, ByExtension) {
    struct {
        const char* name;
        TArchiverType type;
    } cases[] = {
        {"/b/report.lzh", atLha}, {"X.LZH", atLha},  {"a.zip", atZip},
        {"a.JAR", atZip},         {"a.ear", atZip},  {"a.war", atZip},
        {"a.cab", atCab},         {"a.arj", atArj},  {"a.tar", atTar},
        {"a.a", atTar},           {"a.lib", atTar},  {"a.deb", atTar},
        {"a.rpm", atTar},         {"a.cpio", atTar}, {"a.tar.gz", atTgz},
        {"a.tgz", atTgz},         {"a.taz", atTgz},  {"a.Z", atTgz},
        {"a.bz2", atBZ2},         {"a.rar", atRar},  {"a.gza", atBga},
        {"a.bza", atBga},         {"a.yz1", atYz1},  {"a.gca", atGCA},
        {"a.7z", at7z},           {"a.dat", atNone}, {"noext", atNone},
        {"/d.lzh/noext", atNone}, {"", atNone},
    };
    // The name is streamed into the failure message so a mismatch shows which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(DetectArchiverType(c.name, true), c.type) << c.name;
}

// An .exe name makes detection look at the file's content. A path that does not exist gives atNone
// whether the flag is true or false.
TEST(DetectArchiverType, ExeAsksTheContentWhichFindsNothingHere) {
    EXPECT_EQ(DetectArchiverType("/no/such/setup.exe", true), atNone);
    EXPECT_EQ(DetectArchiverType("/no/such/file", false), atNone);
}

TEST(Lha32WithoutLibrary, ProbeAnswersNoAndLeavesTheBindingForLaterErrors) {
    // Unload first, so the test starts from an unloaded binding whatever earlier tests loaded.
    TLha32::FreeDLL();
    try {
        // Constructing the driver attempts the load and throws here. Reaching FAIL would mean
        // construction succeeded without the library.
        TLha32 d;
        FAIL();
    } catch (const ENoArchiverDLL& e) {
        EXPECT_STREQ(e.what(), kMissingLha);
    }
    // The binding stays stored after the failed load: a second driver is created
    // without an error, which then comes with its first operation.
    ASSERT_NE(TLha32::Dll(), nullptr);
    // No throw this time: the stored binding is reused and the load is not retried.
    TLha32 d;
    std::string out;
    // The error now comes from the operation rather than from the constructor.
    EXPECT_THROW(
        d.PackFiles({nullptr, "a.lzh", TArchiverOptions(), "", TFileArgs{"a"}, false}, out),
        ENoArchiverDLL);
    // The line is built and stored before the library entry is called, so it survives the throw.
    EXPECT_EQ(d.CommandLine(), "u -+  \"a.lzh\" \"a\" "); // stored before the call
    TEntryInfoEx info{};
    // A null handle with an unresolvable entry raises EEntryNotFound, not ENoArchiverDLL.
    EXPECT_THROW(d.FindNext(nullptr, info), EEntryNotFound);

    TLha32::FreeDLL();
    // The probe reports false instead of throwing. It still leaves a binding behind, as the next
    // check shows.
    EXPECT_FALSE(IsLhaArchive("/no/such/file.lzh"));
    EXPECT_NE(TLha32::Dll(), nullptr);
    // Unload again so the next test starts clean.
    TLha32::FreeDLL();
}

// Choosing a .lzh name needs the LHA driver. When that fails, the component keeps its earlier
// state: the name stays not given, the type stays atAutoDetect and no driver is held.
TEST(ArchiveFileWithoutLibrary, MissingLibraryKeepsNameTypeAndDriver) {
    TLha32::FreeDLL();
    TArchiveFile f(nullptr);
    try {
        f.SetFileName("/tmp/x.lzh");
        FAIL();
    } catch (const ENoArchiverDLL& e) {
        EXPECT_STREQ(e.what(), kMissingLha);
    }
    // The name is still the one-NUL not-given marker, not an empty string.
    EXPECT_TRUE(IsNotGiven(f.FileName()));
    EXPECT_EQ(f.ArchiverType(), atAutoDetect);
    EXPECT_EQ(f.Archiver(), nullptr);
    TLha32::FreeDLL();
}

// A .dat name with no readable archive content is accepted, and the type stays atAutoDetect. The
// failure only comes when packing has to pick a driver.
TEST(ArchiveFileWithoutLibrary, UnknownContentCannotBePacked) {
    TArchiveFile f(nullptr);
    f.SetFileName("/tmp/backup.dat");
    EXPECT_EQ(f.ArchiverType(), atAutoDetect);
    EXPECT_EQ(f.FileName(), "/tmp/backup.dat");
    try {
        f.PackFiles(nullptr, nullptr, "", TFileArgs{"/etc/hostname"});
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "書庫の形式を判別できません。");
    }
    TLha32::FreeDLL();
}

// The buffer is sized to the requested count and starts zeroed. OutputText is therefore empty,
// because it stops at the first NUL. A size of 0 empties the buffer.
TEST(ArchiveFile, OutputSize) {
    TArchiveFile f(nullptr);
    f.SetOutputSize(8192);
    EXPECT_EQ(f.OutputSize(), 8192);
    EXPECT_EQ(f.OutputBuffer().size(), 8192u);
    EXPECT_EQ(f.OutputBuffer()[0], '\0');
    EXPECT_EQ(f.OutputText(), "");
    f.SetOutputSize(0);
    EXPECT_EQ(f.OutputSize(), 0);
    EXPECT_TRUE(f.OutputBuffer().empty());
}

// First set a plain name, so the later refusals can be shown to leave it in place.
TEST(ArchiveFile, UnsupportedTypes) {
    TArchiveFile f(nullptr);
    f.SetFileName("/tmp/a.txt");
    // .gca is recognised by name in either case but refused by the component. The previous name
    // and type stay.
    for (const char* name : {"/tmp/a.gca", "/tmp/b.GCA"}) {
        try {
            f.SetFileName(name);
            FAIL();
        } catch (const EArchiver& e) {
            EXPECT_STREQ(e.what(), "書庫の形式を特定できませんでした。");
        }
        EXPECT_EQ(f.FileName(), "/tmp/a.txt");
        EXPECT_EQ(f.ArchiverType(), atAutoDetect);
    }
    // 15 is an out-of-range enum value and is refused like the unsupported kinds.
    for (TArchiverType t : {atGCA, atBel, static_cast<TArchiverType>(15)})
        EXPECT_THROW(f.SetArchiverType(t), EArchiver);
    // atNone is stored as atAutoDetect.
    f.SetArchiverType(atNone);
    EXPECT_EQ(f.ArchiverType(), atAutoDetect);
}

// While designing, the type is stored without creating a driver or loading a library.
TEST(ArchiveFile, DesignAndLoadingStates) {
    TArchiveFile f(nullptr);
    f.SetDesigning(true);
    f.SetArchiverType(atLha); // stored only: no driver, no library
    EXPECT_EQ(f.ArchiverType(), atLha);
    EXPECT_EQ(f.Archiver(), nullptr);
    f.SetDesigning(false);

    TArchiveFile g(nullptr);
    // While loading, an unsupported type is accepted so a stored form can be read back. Loaded()
    // ends that state, and the same kind of value is refused again afterwards.
    g.SetLoading(true);
    g.SetArchiverType(atBel); // a stored form may hold it
    EXPECT_EQ(g.ArchiverType(), atBel);
    g.Loaded();
    EXPECT_FALSE(g.Loading());
    EXPECT_THROW(g.SetArchiverType(atGCA), EArchiver);
}

// Ownership: a component created with an owner joins the owner's component list and is destroyed
// with it.
TEST(ArchiveFile, OwnerDestroysOwnedComponents) {
    auto* owner = new TComponent(nullptr);
    auto* f = new TArchiveFile(owner);
    EXPECT_EQ(f->Owner(), owner);
    ASSERT_EQ(owner->Components().size(), 1u);
    delete owner; // frees f too (the sanitizer build reports a leak otherwise)
    auto* owner2 = new TComponent(nullptr);
    auto* g = new TArchiveFile(owner2);
    // Deleting the child first removes it from the list, so the owner's destructor does not free
    // it a second time.
    delete g; // leaves its owner's list
    EXPECT_TRUE(owner2->Components().empty());
    delete owner2;
}

} // namespace
} // namespace qd
