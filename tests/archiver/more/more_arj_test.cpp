// The ARJ family end to end with the real ARJ library beside this test: an archive made by
// `arj` is listed, extracted and checked through the component's driver, an archive
// behind a program stub too, and the operations that would change an ARJ archive are
// refused with the driver's message.
#include <gtest/gtest.h>

#include <map>

#include "../archiver_test_support.h"
#include "archiver/archivefile.h"
#include "archiver/errors.h"

namespace qd {
namespace {

namespace fs = std::filesystem;
using arctest::Quote;
using arctest::ReadFile;
using arctest::Shell;
using arctest::TempDir;
using arctest::WriteFile;

// Each test gets its own fixture, so SetUp builds a fresh m.arj from three inputs: a short sample,
// 20000 random bytes in a subfolder, and a file whose name is UTF-8 Japanese. This gives every
// test an archive with a nested path and a non-ASCII name.
class ArjFamily : public ::testing::Test {
protected:
    void SetUp() override {
        // The keys are paths relative to tmp, such as "in/sub/b.bin". The listing test expects the
        // archive to store exactly these names, and the extraction test expects to find exactly
        // these files under its output folder.
        files = {
            {"in/a.txt", arctest::Sample(40)},
            {"in/sub/b.bin", test::RandomBytes(20000, 2)},
            {"in/sub/\xE6\x97\xA5\xE6\x9C\xAC.txt", "japanese name\n"},
        };
        for (const auto& [name, bytes] : files)
            WriteFile(tmp / name, bytes);
        std::string log;
        // The tool runs from inside tmp and is given "in", so the stored names begin with "in/"
        // rather than an absolute path. The -r switch is what brings in the files under in/sub. If
        // the tool fails, the test stops and shows its log.
        ASSERT_EQ(0, Shell("cd " + Quote(tmp.Path()) + " && arj a -y -r m.arj in", log)) << log;
    }
    // Every regular file below root by its relative path.
    static std::map<std::string, std::string> Files(const std::string& root) {
        std::map<std::string, std::string> out;
        // The keys are relative to root. This lets an extraction folder be compared with the
        // `files` map in one map equality check, covering both the names and the bytes.
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                out[fs::relative(e.path(), root).string()] = ReadFile(e.path().string());
        return out;
    }

    TempDir tmp;
    std::map<std::string, std::string> files;
};

TEST_F(ArjFamily, ListsExtractsAndChecksThroughTheDriver) {
    // Under its own name and renamed: the probe finds the family by content.
    fs::copy_file(tmp / "m.arj", tmp / "renamed.dat");
    // "renamed.dat" has an extension that selects nothing, so its type is set from
    // DetectArchiverType. "m.arj" relies on the name alone. Both paths must end at atArj before
    // the driver is used.
    for (const std::string name : {"m.arj", "renamed.dat"}) {
        SCOPED_TRACE(name);
        const std::string archive = tmp / name;
        TArchiveFile arc(nullptr);
        arc.SetFileName(archive);
        if (name != "m.arj")
            arc.SetArchiverType(DetectArchiverType(archive, false));
        ASSERT_EQ(atArj, arc.ArchiverType());
        TArchiver& drv = *arc.Archiver();

        std::map<std::string, std::string> listed;
        HARC h = drv.OpenArchive(nullptr, archive, 0);
        ASSERT_NE(nullptr, h);
        TEntryInfoEx info{};
        // FindFirst and FindNext return 0 while there are entries left. Each entry maps its name
        // to its original size as text, so the equality check on the next lines catches a wrong
        // name and a wrong size alike.
        for (int rc = drv.FindFirst(h, info, "*"); rc == 0; rc = drv.FindNext(h, info))
            listed[info.Info.szFileName] = std::to_string(info.Info.dwOriginalSize);
        drv.CloseArchive(h);
        std::map<std::string, std::string> expected;
        for (const auto& [file, bytes] : files)
            expected[file] = std::to_string(bytes.size());
        EXPECT_EQ(expected, listed);

        std::string output(4096, '\0');
        const std::string out = tmp / ("out-" + name);
        // The file list is empty and every input is expected back, so an empty list means the
        // whole archive. On failure the library's output and the command line the driver built are
        // printed.
        ASSERT_EQ(0, drv.ExtractFiles(
                         {nullptr, archive, arc.Options(), out + "/", TFileArgs{}, false}, output))
            << output.c_str() << "\n"
            << drv.CommandLine();
        EXPECT_EQ(files, Files(out));
        // For this driver a non-zero result from CheckArchive in mode 2 means the archive passed.
        // The damaged-archive test expects 0.
        EXPECT_NE(0, drv.CheckArchive(archive, 2, 0));
    }
}

TEST_F(ArjFamily, DamagedArchivesFailTheCheckAndTheExtraction) {
    std::string bytes = ReadFile(tmp / "m.arj");
    // XOR with 0x55 always changes the byte. Taking the middle of the file puts the damage inside
    // the archive body, not at its start, so the archive may still be recognised as ARJ.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
    WriteFile(tmp / "d.arj", bytes);
    TArchiveFile arc(nullptr);
    arc.SetFileName(tmp / "d.arj");
    TArchiver& drv = *arc.Archiver();
    // CheckArchive returns 0 for the damaged copy, the reverse of the intact case. Extraction into
    // a new folder must also report failure.
    EXPECT_EQ(0, drv.CheckArchive(tmp / "d.arj", 2, 0));
    std::string output(4096, '\0');
    EXPECT_NE(
        0, drv.ExtractFiles(
               {nullptr, tmp / "d.arj", arc.Options(), tmp / "out/", TFileArgs{}, false}, output));
}

TEST_F(ArjFamily, ArchivesBehindAProgramStubAreFound) {
    // The stub is "MZ" followed by 30000 bytes from a simple formula, so the archive starts 30002
    // bytes in. Detection has to search past the stub to find it.
    std::string stub = "MZ";
    for (int i = 0; i < 30000; ++i)
        stub.push_back(static_cast<char>((i * 37 + 5) & 0xFF));
    WriteFile(tmp / "arjsfx.exe", stub + ReadFile(tmp / "m.arj"));
    EXPECT_EQ(atArj, DetectArchiverType(tmp / "arjsfx.exe", true));
}

// new.arj does not exist yet. PackFiles must throw EArchiver and must not leave a file behind.
// Deleting from the existing m.arj must be refused in the same way.
TEST_F(ArjFamily, ArchivesAreNeverChanged) {
    TArchiveFile arc(nullptr);
    arc.SetFileName(tmp / "new.arj");
    arc.SetOutputSize(1024);
    EXPECT_THROW(arc.PackFiles(nullptr, nullptr, "",
                               TFileArgs{TFileArg{std::vector<std::string>{tmp / "in/a.txt"}}}),
                 EArchiver);
    EXPECT_FALSE(fs::exists(tmp / "new.arj"));
    std::string output(1024, '\0');
    EXPECT_THROW(
        arc.Archiver()->DeleteFiles(
            {nullptr, tmp / "m.arj", arc.Options(), "", TFileArgs{"in/a.txt"}, false}, output),
        EArchiver);
}

} // namespace
} // namespace qd
