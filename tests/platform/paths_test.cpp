/*
 * Checks the path helpers: splitting a path into name, extension and folder (with and without the
 * final slash), changing extensions, normalising paths and relating them, and testing what exists
 * and is writable. The last group finds where the running program keeps its files. For that it
 * copies the probe program into folders made for the test, runs it through a shell with chosen
 * HOME and XDG variables, and compares the path it prints. The choice between the folder beside
 * the executable and the XDG folders is thus seen from a real start.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/files.h"
#include "support/process.h"

namespace qd {
namespace {

using test::TempDir;

// ExtractFilePath keeps the trailing slash and ExtractFileDir drops it, except at the root, where
// "/" stays "/". The extension is only what follows the last dot of the name: "a.tar.gz" gives
// ".gz", and a dot in a folder ("dir.d/file") gives none. A path ending in a slash has an empty
// name.
TEST(PathsTest, NamePartsTable) {
    struct {
        std::string in, name, ext, path, dir;
    } cases[] = {
        {"/usr/bin/quorin", "quorin", "", "/usr/bin/", "/usr/bin"},
        {"/opt/q/quorin.ini", "quorin.ini", ".ini", "/opt/q/", "/opt/q"},
        {"dir.d/file", "file", "", "dir.d/", "dir.d"},
        {"a.tar.gz", "a.tar.gz", ".gz", "", ""},
        {"/file.txt", "file.txt", ".txt", "/", "/"},
        {"/", "", "", "/", "/"},
        {"folder/", "", "", "folder/", "folder"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFileName(c.in), c.name) << c.in;
        EXPECT_EQ(ExtractFileExt(c.in), c.ext) << c.in;
        EXPECT_EQ(ExtractFilePath(c.in), c.path) << c.in;
        EXPECT_EQ(ExtractFileDir(c.in), c.dir) << c.in;
    }
}

// Only the name's last extension is replaced, and a dot in a folder is ignored: "a.b/c" gains
// ".Log". An empty new extension removes the old one.
TEST(PathsTest, ChangeFileExtTable) {
    struct {
        std::string in, ext, out;
    } cases[] = {
        {"/usr/bin/quorin", ".ini", "/usr/bin/quorin.ini"},
        {"/usr/bin/quorin.exe", ".Dat", "/usr/bin/quorin.Dat"},
        {"a.b/c", ".Log", "a.b/c.Log"},
        {"arch.tar.gz", ".lzh", "arch.tar.lzh"},
        {"x.txt", "", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeFileExt(c.in, c.ext), c.out) << c.in;
}

// Each helper leaves the path alone when it already has, or already lacks, the slash. The root
// keeps its only slash.
TEST(PathsTest, TrailingDelimiters) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

// ExpandFileName resolves "." and "..", merges doubled slashes and keeps a trailing slash. A ".."
// at the root stays at "/". A relative path is put under the current folder, and an empty string
// stays empty.
TEST(PathsTest, ExpandAndRelativePaths) {
    const std::string cwd = GetCurrentDir();
    ASSERT_FALSE(cwd.empty());
    struct {
        std::string in, out;
    } expand[] = {
        {"/a/b/../c/./d", "/a/c/d"},
        {"/a//b/", "/a/b/"},
        {"/../..", "/"},
        {"x/y", IncludeTrailingPathDelimiter(cwd) + "x/y"},
        {"", ""},
    };
    for (const auto& c : expand)
        EXPECT_EQ(ExpandFileName(c.in), c.out) << c.in;

    // The base's last part counts as a file unless the base ends in a slash. So "/a/b/file"
    // relates from "/a/b/", and "/a/c/d.txt" is one level up: "../c/d.txt".
    struct {
        std::string base, dest, out;
    } rel[] = {
        {"/a/b/", "/a/b/c.txt", "c.txt"},
        {"/a/b/file", "/a/c/d.txt", "../c/d.txt"},
        {"/a/b/", "/x/y.txt", "../../x/y.txt"},
        {"/a/", "/a/b/c/d", "b/c/d"},
    };
    for (const auto& c : rel)
        EXPECT_EQ(ExtractRelativePath(c.base, c.dest), c.out) << c.base << " " << c.dest;
}

// FileExists follows the link to its target and is false for a folder. IsDirWritable is false for
// a regular file and for a 0555 folder. TempDir gives write rights back before removing, so the
// chmod needs no undo.
TEST(PathsTest, ExistenceTests) {
    TempDir dir;
    test::WriteFile(dir / "f", "x");
    ASSERT_EQ(symlink("f", (dir / "link").c_str()), 0);
    EXPECT_TRUE(FileExists(dir / "f"));
    EXPECT_TRUE(FileExists(dir / "link"));
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir / "none"));
    EXPECT_TRUE(DirectoryExists(dir.Path()));
    EXPECT_FALSE(DirectoryExists(dir / "f"));
    EXPECT_TRUE(IsDirWritable(dir.Path()));
    ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    EXPECT_FALSE(IsDirWritable(dir.Path()));
    EXPECT_FALSE(IsDirWritable(dir / "f"));
}

// ParamStr0 must be an absolute path whose name is platform_core_test, the test binary's name.
TEST(PathsTest, ExecutableAndItsFolder) {
    const std::string exe = ParamStr0();
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(ExtractFileName(exe), "platform_core_test");
    EXPECT_EQ(ExeDir(), ExtractFileDir(exe));
}

// In the build tree the executable's folder is writable, so the file goes beside it under the
// executable's name with the new extension.
TEST(PathsTest, ProgramFilePathBesideTheExecutable) {
    EXPECT_EQ(ProgramFilePath(".ini"), ExeDir() + "/platform_core_test.ini");
}

// A copy of the probe program in a folder it cannot write keeps its file in the
// configuration folder, which is made on demand.
TEST(PathsTest, ProgramFilePathInTheConfigFolderWhenTheProgramFolderIsReadOnly) {
    TempDir dir;
    const std::string bin = dir / "bin";
    ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
    const std::string exe = bin + "/quorin";
    test::WriteFile(exe, test::ReadFile(QD_PROBE));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    auto run = [&](const std::string& env) {
        const std::string cmd = env + " '" + exe + "' --program-file-path .Dat";
        return test::Capture(cmd);
    };
    // While bin is writable, the file lies beside the copy.
    EXPECT_EQ(run(""), bin + "/quorin.Dat\n");
    // Once bin is 0555, the file moves to $XDG_CONFIG_HOME/quorin. With XDG_CONFIG_HOME empty it
    // falls back to $HOME/.config/quorin. The call itself creates the quorin folder.
    ASSERT_EQ(chmod(bin.c_str(), 0555), 0);
    EXPECT_EQ(run("XDG_CONFIG_HOME='" + dir / "config" + "'"),
              dir / "config/quorin/quorin.Dat" + "\n");
    EXPECT_TRUE(DirectoryExists(dir / "config/quorin"));
    EXPECT_EQ(run("XDG_CONFIG_HOME= HOME='" + dir.Path() + "'"),
              dir / ".config/quorin/quorin.Dat" + "\n");
}

// A copy in an installed layout (<prefix>/bin beside <prefix>/lib/quorin-dorvane holding
// libqd_winmsg.so) keeps its files in the XDG folders even though it could write beside
// itself; take the library away and the same copy writes beside itself again.
TEST(PathsTest, InstalledCopyUsesTheXdgFoldersEvenWhenItCouldWriteBesideItself) {
    TempDir dir;
    const std::string prefix = dir / "usr";
    ASSERT_TRUE(ForceDirectories(prefix + "/bin"));
    ASSERT_TRUE(ForceDirectories(prefix + "/lib/quorin-dorvane"));
    const std::string exe = prefix + "/bin/quorin";
    test::WriteFile(exe, test::ReadFile(QD_PROBE));
    ASSERT_EQ(chmod(exe.c_str(), 0755), 0);
    const std::string lib = prefix + "/lib/quorin-dorvane/libqd_winmsg.so";
    // The library is copied from the build folder, so the tree holds the same file an installed
    // layout has.
    test::WriteFile(lib, test::ReadFile(std::string(QD_BIN_DIR) + "/libqd_winmsg.so"));
    // HOME points at the temp folder and both XDG variables are empty, so the expected paths lie
    // under its .config and .local/state.
    auto run = [&](const std::string& args) {
        const std::string cmd =
            "HOME='" + dir.Path() + "' XDG_CONFIG_HOME= XDG_STATE_HOME= '" + exe + "' " + args;
        return test::Capture(cmd);
    };
    // bin stays writable, so only the layout decides where the files go.
    ASSERT_TRUE(IsDirWritable(prefix + "/bin"));
    EXPECT_TRUE(IsInstalledLayout(prefix + "/bin"));
    EXPECT_EQ(run("--program-file-path .ini"), dir / ".config/quorin/quorin.ini" + "\n");
    // ProgramLogDir ends in a slash, and its folder is created by the call.
    EXPECT_EQ(run("--log-dir"), dir / ".local/state/quorin/" + "\n");
    EXPECT_TRUE(DirectoryExists(dir / ".local/state/quorin"));

    // Removing only the library turns the same tree into a non-installed one, so settings and logs
    // go beside the executable again.
    ASSERT_EQ(unlink(lib.c_str()), 0);
    EXPECT_FALSE(IsInstalledLayout(prefix + "/bin"));
    EXPECT_EQ(run("--program-file-path .ini"), prefix + "/bin/quorin.ini\n");
    EXPECT_EQ(run("--log-dir"), prefix + "/bin/\n");
}

// The library's contents do not matter ("x" will do), and the bin folder need not even exist. Only
// a folder named bin, with or without a trailing slash, counts; "build" or "lib" beside the same
// lib tree does not.
TEST(PathsTest, InstalledLayoutNeedsABinFolder) {
    TempDir dir;
    ASSERT_TRUE(ForceDirectories(dir / "lib/quorin-dorvane"));
    test::WriteFile(dir / "lib/quorin-dorvane/libqd_winmsg.so", "x");
    EXPECT_TRUE(IsInstalledLayout(dir / "bin"));
    EXPECT_TRUE(IsInstalledLayout(dir / "bin/"));
    EXPECT_FALSE(IsInstalledLayout(dir / "build"));
    EXPECT_FALSE(IsInstalledLayout(dir / "lib"));
}

} // namespace
} // namespace qd
