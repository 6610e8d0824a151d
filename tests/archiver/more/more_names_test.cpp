// Names of archives made elsewhere through the archive component with the real libraries
// beside this test: TArchiveFile's listing gives each entry's UTF-8 name and folders (ZIP
// and CAB entries in CP932 without a UTF-8 mark, LHA entries with the UTF-16 name
// extensions, 7z, TAR and RAR5 archives). A file so named that Dorvane's compress packs is
// shown under its name while it is packed (the progress reports, the line that names the
// source in Dorvane's window) and is listed under it when the archive is read back.
#include <gtest/gtest.h>

#include <set>

#include "../archiver_test_support.h"
#include "archiver/archivefile.h"
#include "support/foreignnames.h"
#include "worker/compress.h"

namespace qd {
namespace {

using arctest::Quote;
using arctest::Shell;
using arctest::TempDir;
using arctest::WriteFile;
using test::RawEntry;
using Names = std::set<std::string>;

// The entries' names through the component's driver.
Names ListThroughComponent(const std::string& archive) {
    TArchiveFile arc(nullptr);
    arc.SetFileName(archive);
    TArchiver& drv = *arc.Archiver();
    Names names;
    HARC h = drv.OpenArchive(nullptr, archive, 0);
    if (h == nullptr)
        return names;
    TEntryInfoEx info{};
    for (int rc = drv.FindFirst(h, info, "*"); rc == 0; rc = drv.FindNext(h, info))
        names.insert(info.Info.szFileName);
    drv.CloseArchive(h);
    return names;
}

const Names kJapanese = {"表示/一覧表.txt", "能ソ十申予構噂貼暴欺/貼.txt"};
const Names kLetters = {"表示/一覧表.txt", "ÜÖÄüöä/äöüÄÖÜ.txt", "Ελληνικά/αβγ έ.txt"};

std::vector<RawEntry> Raw(const Names& names, const char* charset, char separator, bool utf8) {
    std::vector<RawEntry> raw;
    for (std::string name : names) {
        std::replace(name.begin(), name.end(), '/', separator);
        raw.push_back({charset ? test::Encode(name, charset) : name, name, utf8, ""});
    }
    return raw;
}

TEST(ComponentNames, ArchivesMadeElsewhereAreListedUnderTheirUtf8Names) {
    TempDir tmp;
    test::WriteZip(tmp / "sjis.zip", Raw(kJapanese, "CP932", '/', false));
    test::WriteCab(tmp / "sjis.cab", Raw(kJapanese, "CP932", '\\', false));
    std::string lzh;
    for (const std::string& name : kLetters) {
        const size_t slash = name.find('/');
        lzh += test::LhaEntry(name.substr(0, slash), name.substr(slash + 1), name);
    }
    WriteFile(tmp / "utf16.lzh", lzh + std::string(1, '\0'));
    WriteFile(tmp / "utf8.rar", test::Rar5Archive(Raw(kLetters, nullptr, '/', true)));
    std::string words;
    for (const std::string& name : kLetters) {
        WriteFile(tmp / ("in/" + name), name);
        words += " " + Quote(name);
    }
    std::string log;
    ASSERT_EQ(Shell("cd " + Quote(tmp / "in") + " && 7z a -bd " + Quote(tmp / "made.7z") + " --" +
                        words + " && bsdtar -cf " + Quote(tmp / "made.tar") + words,
                    log),
              0)
        << log;

    const std::pair<const char*, const Names&> cases[] = {
        {"sjis.zip", kJapanese}, {"sjis.cab", kJapanese}, {"utf16.lzh", kLetters},
        {"utf8.rar", kLetters},  {"made.7z", kLetters},   {"made.tar", kLetters},
    };
    for (const auto& [archive, names] : cases)
        EXPECT_EQ(ListThroughComponent(tmp / archive), names) << archive;
}

// Dorvane's compress of a file whose folders and name hold Japanese and accented letters:
// the progress reports (the line of Dorvane's window that names the file being packed)
// name the file, or the archive, exactly; the archive read back lists the file's path.
TEST(ComponentNames, DorvaneShowsAndPacksTheSourceUnderItsName) {
    TempDir tmp;
    const std::string source = tmp / "表示 ÜÖÄ/一覧表 äöü έ.txt";
    WriteFile(source, "the source\n");
    for (const char* ext : {".lzh", ".zip", ".cab", ".7z", ".tgz"}) {
        const std::string archive = tmp / (std::string("能力 ß") + ext);
        std::set<std::string> shown;
        UiText why;
        ASSERT_EQ(CompressFile(
                      nullptr, nullptr, source, archive,
                      [&shown](const TCompressProgress& p) {
                          if (!p.FileName.empty())
                              shown.insert(p.FileName);
                          return false;
                      },
                      &why),
                  0)
            << ext;
        EXPECT_EQ(shown.count(source), 1u) << ext;
        for (const std::string& name : shown)
            EXPECT_TRUE(name == source || name == archive) << ext << ": " << name;
        EXPECT_EQ(ListThroughComponent(archive), Names{source.substr(1)}) << ext;
    }
}

} // namespace
} // namespace qd
