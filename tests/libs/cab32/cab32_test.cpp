// libcab32.so through its exports: cabinets it makes are accepted by cabextract and
// extract to the same bytes, cabinets gcab makes are listed and extracted, packing into
// an existing cabinet keeps its other entries, extraction stays inside its folder,
// damaged input is refused without a crash, and a cancel leaves the old cabinet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../sevenzip32/libsupport.h"
#include "cabcmd.h"

#include <libgcab.h>

namespace qd {
namespace {

using namespace libtest;

struct Api : LibraryApi {
    Api() : LibraryApi("libcab32.so", "Cab") {}
    int (*ExtractMem)(HWND, const char*, BYTE*, DWORD, DWORD*, WORD*, DWORD*) =
        Entry<int (*)(HWND, const char*, BYTE*, DWORD, DWORD*, WORD*, DWORD*)>("ExtractMem");
};

class Cab32 : public SampleTreeTest<Api> {
protected:
    std::string Base() const { return "\"" + (tmp / "in") + "/\""; }
};

TEST_F(Cab32, PackedCabinetIsAcceptedByCabextractAndExtractsToTheSameBytes) {
    std::string out;
    ASSERT_EQ(api.Run("-a -r  " + Q("out.cab") + " " + Base() + " a.txt sub empty.txt", &out), 0)
        << out;
    std::string tool;
    ASSERT_EQ(Shell("cabextract -t " + Quote(tmp / "out.cab"), tool), 0) << tool;
    ASSERT_EQ(Shell("cabextract -q -d " + Quote(tmp / "ext") + " " + Quote(tmp / "out.cab"), tool),
              0)
        << tool;
    EXPECT_EQ(ReadFile(tmp / "ext/a.txt"), ReadFile(tmp / "in/a.txt"));
    EXPECT_EQ(ReadFile(tmp / "ext/sub/b.bin"), ReadFile(tmp / "in/sub/b.bin"));
    EXPECT_TRUE(std::filesystem::exists(tmp / "ext/empty.txt"));
    EXPECT_EQ(api.Names(tmp / "out.cab"),
              (std::vector<std::string>{"a.txt", "empty.txt", "sub/b.bin"}));
    EXPECT_TRUE(api.Check((tmp / "out.cab").c_str(), ARC_CHECK_FULLCRC));
    // The same through the library, and one entry into memory.
    ASSERT_EQ(api.Run("-x  " + Q("out.cab") + " \"" + (tmp / "x") + "/\""), 0);
    EXPECT_EQ(ReadFile(tmp / "x/sub/b.bin"), ReadFile(tmp / "in/sub/b.bin"));
    std::vector<BYTE> buf(6000);
    DWORD written = 0;
    ASSERT_EQ(api.ExtractMem(nullptr, ("  " + Q("out.cab") + " \"sub/b.bin\" ").c_str(), buf.data(),
                             static_cast<DWORD>(buf.size()), nullptr, nullptr, &written),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), written),
              ReadFile(tmp / "in/sub/b.bin"));
}

TEST_F(Cab32, JunkPathsAndNoRecursion) {
    ASSERT_EQ(api.Run("-a -j  " + Q("j.cab") + " " + Base() + " sub/b.bin a.txt"), 0);
    EXPECT_EQ(api.Names(tmp / "j.cab"), (std::vector<std::string>{"a.txt", "b.bin"}));
    // Without -r a folder given brings no files.
    std::string out;
    EXPECT_EQ(api.Run("-a  " + Q("n.cab") + " " + Base() + " sub", &out), ARC_ERROR_FILE_NOT_FOUND)
        << out;
    EXPECT_FALSE(std::filesystem::exists(tmp / "n.cab"));
}

TEST_F(Cab32, CabinetsMadeByGcabAreListedAndExtracted) {
    std::string tool;
    ASSERT_EQ(Shell("cd " + Quote(tmp / "in") + " && gcab -c -z " + Quote(tmp / "made.cab") +
                        " a.txt sub/b.bin",
                    tool),
              0)
        << tool;
    EXPECT_EQ(api.Names(tmp / "made.cab"), (std::vector<std::string>{"a.txt", "sub/b.bin"}));
    ASSERT_EQ(api.Run("-x -j  " + Q("made.cab") + " \"" + (tmp / "flat") + "/\""), 0);
    EXPECT_EQ(ReadFile(tmp / "flat/b.bin"), ReadFile(tmp / "in/sub/b.bin"));
    EXPECT_EQ(ReadFile(tmp / "flat/a.txt"), ReadFile(tmp / "in/a.txt"));
}

TEST_F(Cab32, PackingIntoAnExistingCabinetKeepsItsOtherEntries) {
    ASSERT_EQ(api.Run("-a  " + Q("up.cab") + " " + Base() + " a.txt empty.txt"), 0);
    WriteFile(tmp / "in/a.txt", "new content");
    ASSERT_EQ(api.Run("-a  " + Q("up.cab") + " " + Base() + " a.txt sub/b.bin"), 0);
    EXPECT_EQ(api.Names(tmp / "up.cab"),
              (std::vector<std::string>{"a.txt", "empty.txt", "sub/b.bin"}));
    std::string tool;
    ASSERT_EQ(Shell("cabextract -q -d " + Quote(tmp / "u") + " " + Quote(tmp / "up.cab"), tool), 0)
        << tool;
    EXPECT_EQ(ReadFile(tmp / "u/a.txt"), "new content");
    // Existing files are kept unless -o is given.
    ASSERT_EQ(api.Run("-x  " + Q("up.cab") + " \"" + (tmp / "u") + "/\" a.txt"), 0);
    WriteFile(tmp / "u/a.txt", "mine");
    ASSERT_EQ(api.Run("-x  " + Q("up.cab") + " \"" + (tmp / "u") + "/\" a.txt"), 0);
    EXPECT_EQ(ReadFile(tmp / "u/a.txt"), "mine");
    ASSERT_EQ(api.Run("-x -o  " + Q("up.cab") + " \"" + (tmp / "u") + "/\" a.txt"), 0);
    EXPECT_EQ(ReadFile(tmp / "u/a.txt"), "new content");
    // No temporary file or folder stays beside the cabinet.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
        entries += e.path().filename().string()[0] == '.' ? 1 : 0;
    EXPECT_EQ(entries, 0);
}

// A cabinet written directly with libgcab, holding names our packer never writes.
void WriteHostile(const std::string& path, const std::string& source) {
    GCabCabinet* cabinet = gcab_cabinet_new();
    GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_NONE);
    GFile* in = g_file_new_for_path(source.c_str());
    for (const char* name : {"..\\..\\evil.txt", "\\abs\\evil.txt", "ok\\fine.txt"}) {
        GCabFile* f = gcab_file_new_with_file(name, in);
        gcab_folder_add_file(folder, f, FALSE, nullptr, nullptr);
        g_object_unref(f);
    }
    gcab_cabinet_add_folder(cabinet, folder, nullptr);
    GFile* out = g_file_new_for_path(path.c_str());
    GFileOutputStream* stream =
        g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
    gcab_cabinet_write_simple(cabinet, G_OUTPUT_STREAM(stream), nullptr, nullptr, nullptr, nullptr);
    g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, nullptr);
    for (GObject* o :
         {G_OBJECT(stream), G_OBJECT(out), G_OBJECT(in), G_OBJECT(folder), G_OBJECT(cabinet)})
        g_object_unref(o);
}

TEST_F(Cab32, ExtractionNeverLeavesItsFolder) {
    WriteFile(tmp / "evil.src", "evil");
    WriteHostile(tmp / "hostile.cab", tmp / "evil.src");
    std::vector<std::string> names = api.Names(tmp / "hostile.cab");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "../../evil.txt");
    std::string out;
    EXPECT_EQ(api.Run("-x -o  " + Q("hostile.cab") + " \"" + (tmp / "box/in") + "/\"", &out),
              ARC_ERROR_UNSAFE_NAME)
        << out;
    EXPECT_EQ(ReadFile(tmp / "box/in/ok/fine.txt"), "evil");
    EXPECT_FALSE(std::filesystem::exists(tmp / "evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "box/evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "box/in/abs/evil.txt"));
}

TEST_F(Cab32, DamagedInputIsRefusedWithoutACrash) {
    ASSERT_EQ(api.Run("-a  " + Q("good.cab") + " " + Base() + " a.txt sub/b.bin"), 0);
    const std::string good = ReadFile(tmp / "good.cab");
    const std::vector<std::pair<std::string, std::string>> damaged{
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 40)},
        {"flipped", Flipped(good, 60, 89)},
        {"not a cabinet", "plain text, not a cabinet at all"},
    };
    for (const auto& [what, bytes] : damaged) {
        WriteFile(tmp / "bad.cab", bytes);
        std::string out;
        EXPECT_NE(api.Run("-x -o  " + Q("bad.cab") + " \"" + (tmp / "bad") + "/\"", &out), 0)
            << what;
        EXPECT_NE(api.Run("-t  " + Q("bad.cab"), &out), 0) << what;
        EXPECT_FALSE(api.Check((tmp / "bad.cab").c_str(), ARC_CHECK_FULLCRC)) << what;
        api.Names(tmp / "bad.cab");
        EXPECT_NE(api.Run("-a  " + Q("bad.cab") + " " + Base() + " a.txt", &out), 0) << what;
        EXPECT_EQ(ReadFile(tmp / "bad.cab"), bytes) << what;
    }
}

// libgcab marks every name beyond ASCII as UTF-8, so a file whose name is in another
// encoding would be stored as broken UTF-8 (read back as an empty or replaced name): the
// pack fails and the cabinet stays as it was. An entry of a cabinet written by another
// packer without the UTF-8 mark is read as characters first (0xC1 is CP932's ﾁ) and
// comes back under that UTF-8 name when the cabinet is packed again.
TEST_F(Cab32, NamesThatAreNotUtf8) {
    WriteFile(tmp / "in/\xc1ir.txt", "latin");
    WriteFile(tmp / "in/Xir.txt", "ascii");
    std::string out;
    EXPECT_EQ(api.Run("-a  " + Q("fresh.cab") + " " + Base() + " \"\xc1ir.txt\"", &out),
              ARC_ERROR_NOT_SUPPORT)
        << out;
    EXPECT_FALSE(std::filesystem::exists(tmp / "fresh.cab"));

    ASSERT_EQ(api.Run("-a  " + Q("legacy.cab") + " " + Base() + " a.txt Xir.txt"), 0);
    std::string legacy = ReadFile(tmp / "legacy.cab");
    const size_t at = legacy.find("Xir.txt");
    ASSERT_NE(at, std::string::npos);
    legacy[at] = '\xc1'; // stored as such, without the UTF-8 mark
    WriteFile(tmp / "legacy.cab", legacy);
    EXPECT_EQ(api.Names(tmp / "legacy.cab"), (std::vector<std::string>{"a.txt", "ﾁir.txt"}));
    ASSERT_EQ(api.Run("-a  " + Q("legacy.cab") + " " + Base() + " empty.txt", &out), 0) << out;
    EXPECT_EQ(api.Names(tmp / "legacy.cab"),
              (std::vector<std::string>{"a.txt", "empty.txt", "ﾁir.txt"}));
    ASSERT_EQ(
        Shell("cabextract -q -d " + Quote(tmp / "peer") + " " + Quote(tmp / "legacy.cab"), out), 0)
        << out;
    EXPECT_EQ(ReadFile(tmp / "peer/ﾁir.txt"), "ascii");
}

int g_calls = 0;
BOOL StopAtOnce(HWND, UINT, UINT, void*) {
    ++g_calls;
    return FALSE;
}

TEST_F(Cab32, CancelLeavesTheOldCabinet) {
    ASSERT_EQ(api.Run("-a  " + Q("p.cab") + " " + Base() + " a.txt"), 0);
    const std::string before = ReadFile(tmp / "p.cab");
    const HWND owner = reinterpret_cast<HWND>(0x1);
    ASSERT_TRUE(api.SetOwner(owner, &StopAtOnce));
    EXPECT_EQ(api.Run("-a  " + Q("p.cab") + " " + Base() + " sub/b.bin"), ARC_ERROR_USER_CANCEL);
    EXPECT_GE(g_calls, 1);
    EXPECT_TRUE(api.KillOwner(owner));
    EXPECT_EQ(ReadFile(tmp / "p.cab"), before);
    EXPECT_EQ(api.Run("-f  " + Q("p.cab")), ARC_ERROR_NOT_SUPPORT);
    EXPECT_EQ(api.Run("-z  " + Q("p.cab")), ARC_ERROR_COMMAND_NAME);
}

} // namespace
} // namespace qd
