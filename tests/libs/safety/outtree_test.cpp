// The shared output folder routine on its own: which link targets stay inside, given the
// links already in the folder; entry names; files written in place of links; hard links
// with data; a failed write leaves nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "archiver/archiver_test_support.h"
#include "outtree.h"

namespace qd::arctest {
namespace {

namespace fs = std::filesystem;
using arc::OutError;
using arc::OutputTree;

// Splits a name the way the output tree will, records a non-fatal failure with the reason if it is
// refused, and returns the parts anyway, so a bad name in a later test shows up as a failure
// instead of a crash.
std::vector<std::string> Parts(const std::string& name) {
    std::vector<std::string> parts;
    std::string why;
    EXPECT_TRUE(arc::SplitEntryName(name, parts, why)) << name << ": " << why;
    return parts;
}

TEST(OutputTreeNames, SplitsOrRefuses) {
    struct Row {
        std::string name;
        bool ok;
        std::vector<std::string> parts;
    };
    // Dot and empty parts are dropped and a backslash splits like a slash; an empty name, a
    // leading separator, any "..", a NUL, a tab and the bytes 0x7f or c2 9b are refused, while c2
    // a0 stays inside one part.
    const Row rows[] = {
        {"a/b/c", true, {"a", "b", "c"}},
        {"./a//b/.", true, {"a", "b"}},
        {"a\\b", true, {"a", "b"}},
        {"日本/語.txt", true, {"日本", "語.txt"}},
        {"", false, {}},
        {"/etc/passwd", false, {}},
        {"\\etc", false, {}},
        {"a/../b", false, {}},
        {"a\\..\\..\\b", false, {}},
        {"..", false, {}},
        {std::string("a\0b", 3), false, {}},
        {"a\tb", false, {}},
        {"a\x7f", false, {}},
        {"a\xc2\x9b", false, {}},
        {"a\xc2\xa0", true, {"a\xc2\xa0"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> parts;
        std::string why;
        EXPECT_EQ(arc::SplitEntryName(row.name, parts, why), row.ok)
            << arc::PrintableName(row.name);
        // A refused name leaves parts unspecified, so they are compared only for accepted rows.
        if (row.ok) {
            EXPECT_EQ(parts, row.parts);
        }
    }
}

TEST(OutputTreeLinks, TargetsAreResolvedThroughTheLinksAlreadyThere) {
    TempDir dir;
    const std::string out = dir / "out";
    // self points at the folder itself, deep at d/e, outside at an absolute path beyond the
    // folder, d/up back at the folder, and loop1 and loop2 at each other.
    fs::create_directories(out + "/d/e");
    fs::create_symlink(".", out + "/self");
    fs::create_symlink("d/e", out + "/deep");
    fs::create_symlink(dir / "canary", out + "/outside");
    fs::create_symlink("..", out + "/d/up");
    fs::create_symlink("loop2", out + "/loop1");
    fs::create_symlink("loop1", out + "/loop2");
    OutputTree tree(out);
    struct Row {
        const char* link;
        const char* target;
        bool inside;
    };
    // Targets resolve from the link's own folder: d/e/l with "../../x" lands on out/x. Any ".."
    // after a followed link is refused even when it would land inside, because the link may change
    // later, and a ".." after a name not yet present is refused for the same reason.
    const Row rows[] = {
        {"l", "d/e", true},
        {"l", "self/self/d", true},
        {"l", "deep/x", true},
        {"d/l", "../d/e", true},
        {"d/e/l", "../../x", true},
        {"d/l", "up/d", true},
        {"l", "not/yet/there", true},
        {"l", "..", false},
        {"d/e/l", "../../..", false},
        {"l", "self/self/../x", false}, // ".." after a followed link
        {"l", "deep/../../x", false},   // would be inside now, but hangs on where deep points
        {"l", "missing/../x", false},   // "missing" may become a link later
        {"l", "outside/x", false},
        {"l", "d/up/d/up/../x", false},
        {"l", "/etc", false},
        {"l", "loop1/x", false},
        {"l", "a\\..\\..\\x", false},
        {"l", "x\ny", false},
        {"l", "", false},
    };
    for (const Row& row : rows) {
        std::string why;
        EXPECT_EQ(tree.LinkStaysInside(Parts(row.link), row.target, why), row.inside)
            << row.link << " -> " << arc::PrintableName(row.target) << ": " << why;
    }
}

// f links to a file outside the folder and d to a folder outside it; the canary checks prove
// nothing was written through either.
TEST(OutputTreeFiles, ReplacesLinksAndNeverWritesThroughThem) {
    TempDir dir;
    const std::string out = dir / "out";
    WriteFile(dir / "canary/target", "canary");
    fs::create_directories(out);
    fs::create_symlink(dir / "canary/target", out + "/f");
    fs::create_symlink(dir / "canary", out + "/d");
    OutputTree tree(out);
    // Builds a filler that writes the given text into the descriptor it is handed; the assertion
    // stops only that lambda.
    const auto fill = [](const std::string& text) {
        return [text](int fd) {
            ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
        };
    };
    // Without replace an existing name is an error; with it the link is replaced.
    EXPECT_THROW(tree.WriteFile(Parts("f"), 0644, 0, false, fill("new")), OutError);
    // With replace set, the link itself is swapped for a regular file, so the canary target keeps
    // its text.
    tree.WriteFile(Parts("f"), 0644, 0, true, fill("new"));
    EXPECT_FALSE(fs::is_symlink(out + "/f"));
    EXPECT_EQ(ReadFile(out + "/f"), "new");
    // d is a link, so creating d/x must fail with kOutUnsafeName rather than land in the canary
    // folder.
    try {
        tree.WriteFile(Parts("d/x"), 0644, 0, true, fill("pwned"));
        ADD_FAILURE() << "wrote through a link";
    } catch (const OutError& e) {
        EXPECT_EQ(e.code, arc::kOutUnsafeName);
    }
    EXPECT_EQ(ReadFile(dir / "canary/target"), "canary");
    EXPECT_FALSE(fs::exists(dir / "canary/x"));
    // A failing fill leaves neither the file nor a temporary one.
    EXPECT_THROW(tree.WriteFile(Parts("g"), 0644, 0, true,
                                [](int) {
                                    throw OutError{1, "stop"};
                                }),
                 OutError);
    // After the failing fill only the two original names remain: neither g nor any temporary name
    // is left behind.
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_TRUE(e.path().filename() == "f" || e.path().filename() == "d") << e.path();
}

// old is a second name of the canary file, made before the tree is opened.
TEST(OutputTreeFiles, HardLinksWithDataWriteOnlyIntoFilesOfThisExtraction) {
    TempDir dir;
    const std::string out = dir / "out";
    WriteFile(dir / "canary/target", "canary");
    fs::create_directories(out);
    // A file already in the folder that is another name of a file outside it.
    ASSERT_EQ(link((dir / "canary/target").c_str(), (out + "/old").c_str()), 0);
    OutputTree tree(out);
    const arc::FileFiller data = [](int fd) { ASSERT_EQ(write(fd, "data", 4), 4); };
    // old was not written by this tree, so h gets its data as a separate file; a link count of 1
    // shows it is not joined to the canary.
    tree.MakeHardLink(Parts("h"), Parts("old"), false, &data);
    EXPECT_EQ(ReadFile(dir / "canary/target"), "canary");
    EXPECT_EQ(ReadFile(out + "/h"), "data");
    EXPECT_EQ(fs::hard_link_count(out + "/h"), 1u);

    // mine is written by this tree, so linking again to it with data writes into mine and joins
    // both names, giving a count of 2.
    tree.WriteFile(Parts("mine"), 0644, 0, false, [](int) {});
    tree.MakeHardLink(Parts("again"), Parts("mine"), false, &data);
    EXPECT_EQ(ReadFile(out + "/mine"), "data");
    EXPECT_EQ(fs::hard_link_count(out + "/mine"), 2u);
    // A missing source with no data to write throws.
    EXPECT_THROW(tree.MakeHardLink(Parts("x"), Parts("nothing"), false, nullptr), OutError);
}

} // namespace
} // namespace qd::arctest
