/*
 * Checks TIniFile against a hand-written file with CRLF lines, odd spacing and case, quoted
 * values, duplicate keys, a repeated section, comments and lines outside any section. Each fixture
 * test rewrites the file first, so writes in one test cannot affect another. Reads show how names
 * match and which lines count. Writes are compared byte for byte with the original text, to show
 * that only the touched line changes or a line is added in the expected place. The other tests
 * cover a missing file, a missing folder, a read-only file, a directory at the path, line-break
 * injection and a byte order mark.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/exceptions.h"
#include "support/files.h"

namespace qd {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A hand-written file with odd spacing, case, quotes, duplicates, garbage and comments.
const char* const kOddFile = "garbage before any section\r\n"
                             "orphan=not in a section\r\n"
                             "; a comment\r\n"
                             "  [ System ]  \r\n"
                             "Logging=0\r\n"
                             "  DayOption   =   7   \r\n"
                             "jobenable=abc\r\n"
                             "this line has no equals sign\r\n"
                             ";Commented=5\r\n"
                             "Quoted=\"  spaced  \"\r\n"
                             "Single=' x '\r\n"
                             "Unbalanced=\"x'\r\n"
                             "Empty=\r\n"
                             "Dup=first\r\n"
                             "DUP=second\r\n"
                             "Neg=-12\r\n"
                             "Hex=$1F\r\n"
                             "\r\n"
                             "[FILE]\r\n"
                             "LogFileName=  TaskLog2  \r\n"
                             "[system]\r\n"
                             "Late=in a repeated section\r\n";

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_ / "quorin.ini";
        WriteFile(path_, kOddFile);
    }
    TempDir dir_;
    std::string path_;
};

// Section and key names match without regard to case or to spaces around them. Values are trimmed
// unless enclosed in a matching pair of quotes, which are removed, while unbalanced quotes stay.
// The first of two duplicate keys wins. Lines before the first section, commented lines, lines
// without '=' and keys of a repeated section are not found, so those reads give the default.
TEST_F(IniFileTest, ReadsStringsByTheProfileRules) {
    TIniFile ini(path_);
    struct {
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"System", "DayOption", "7"},
        {"SYSTEM", "dayoption", "7"},
        {"system", "Quoted", "  spaced  "},
        {"System", "Single", " x "},
        {"System", "Unbalanced", "\"x'"},
        {"System", "Empty", ""},
        {"System", "Dup", "first"},
        {"FILE", "LogFileName", "TaskLog2"},
        {"System", "Commented", "dflt"},
        {"System", "orphan", "dflt"},
        {"System", "Late", "dflt"},
        {"Missing", "Logging", "dflt"},
        {"System", "this line has no equals sign", "dflt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.expected)
            << c.section << "/" << c.key;
}

TEST_F(IniFileTest, BooleansAndIntegers) {
    TIniFile ini(path_);
    // ReadBool reads the value as an integer, so 0 is false and any other integer, including -12,
    // is true.
    EXPECT_FALSE(ini.ReadBool("System", "Logging", true));   // 0
    EXPECT_TRUE(ini.ReadBool("System", "DayOption", false)); // 7: non-zero
    EXPECT_TRUE(ini.ReadBool("System", "Neg", false));       // -12: non-zero
    // A value that is not an integer, or is empty, gives the default, whichever the default is.
    EXPECT_TRUE(ini.ReadBool("System", "JOBEnable", true));  // not an integer: default
    EXPECT_FALSE(ini.ReadBool("System", "JOBEnable", false));
    EXPECT_TRUE(ini.ReadBool("System", "Empty", true));
    EXPECT_TRUE(ini.ReadBool("System", "Nothing", true));
    EXPECT_EQ(ini.ReadInteger("System", "Neg", 5), -12);
    // Integers accept the $ hexadecimal form: $1F is 31.
    EXPECT_EQ(ini.ReadInteger("System", "Hex", 5), 31);
    EXPECT_EQ(ini.ReadInteger("System", "JOBEnable", 5), 5);
    EXPECT_EQ(ini.ReadInteger("System", "Nothing", 5), 5);
}

TEST_F(IniFileTest, SectionsAndKeyLists) {
    TIniFile ini(path_);
    EXPECT_TRUE(ini.SectionExists("file"));
    EXPECT_FALSE(ini.SectionExists("Nothing"));
    EXPECT_TRUE(ini.ValueExists("SYSTEM", "empty"));
    EXPECT_FALSE(ini.ValueExists("System", "Commented"));
    // Only the first section of the name is listed, in file order and with each key spelled as in
    // the file; comments, lines without '=', orphans and keys of the later [system] are left out.
    EXPECT_EQ(ini.ReadSection("System"),
              (std::vector<std::string>{"Logging", "DayOption", "jobenable", "Quoted", "Single",
                                        "Unbalanced", "Empty", "Dup", "Neg", "Hex"}));
}

TEST_F(IniFileTest, WriteChangesOnlyItsOwnLine) {
    TIniFile ini(path_);
    ini.WriteBool("SYSTEM", "logging", true);
    std::string expected = kOddFile;
    // The key keeps its spelling in the file ("Logging", not "logging"); only the value changes,
    // and the CRLF endings and all other bytes stay as they were.
    expected.replace(expected.find("Logging=0"), 9, "Logging=1");
    EXPECT_EQ(ReadFile(path_), expected);

    ini.WriteString("System", "dup", "third");
    // Only the first duplicate, Dup, is rewritten; DUP=second stays.
    expected.replace(expected.find("Dup=first"), 9, "Dup=third");
    EXPECT_EQ(ReadFile(path_), expected);
    EXPECT_EQ(ini.ReadString("System", "Dup", ""), "third");
}

TEST_F(IniFileTest, MissingKeyGoesToTheEndOfItsSectionAndMissingSectionToTheEnd) {
    TIniFile ini(path_);
    ini.WriteBool("System", "JOBEnable2", false);
    ini.WriteString("FILE", "Other", "x");
    ini.WriteInteger("New", "Count", -3);
    std::string expected = kOddFile;
    // A new key goes right after the section's last line before the blank line: after Hex=$1F,
    // ahead of the empty line before [FILE].
    expected.insert(expected.find("\r\n\r\n[FILE]") + 2, "JOBEnable2=0\r\n");
    // For [FILE] the new key goes in front of the next header, [system].
    expected.insert(expected.find("[system]"), "Other=x\r\n");
    // A section that does not exist yet is added at the end of the file.
    expected += "[New]\r\nCount=-3\r\n";
    EXPECT_EQ(ReadFile(path_), expected);
    EXPECT_EQ(ini.ReadInteger("new", "count", 0), -3);
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
    TIniFile ini(path_);
    // DeleteKey removes every line of the key, so Dup and DUP both go.
    ini.DeleteKey("System", "dup"); // both duplicates go
    EXPECT_FALSE(ini.ValueExists("System", "Dup"));
    ini.EraseSection("SYSTEM"); // every section of the name
    EXPECT_FALSE(ini.SectionExists("System"));
    // Both [ System ] and [system] are removed with all their lines, including the blank one; text
    // before the first section and the [FILE] section stay.
    EXPECT_EQ(ReadFile(path_), "garbage before any section\r\n"
                               "orphan=not in a section\r\n"
                               "; a comment\r\n"
                               "[FILE]\r\n"
                               "LogFileName=  TaskLog2  \r\n");
}

TEST(IniFileMissingTest, MissingFileReadsEmptyAndIsCreatedOnFirstWrite) {
    TempDir dir;
    const std::string path = dir / "dorvane.ini";
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("System", "SourceFile", "none"), "none");
    EXPECT_TRUE(ini.ReadBool("System", "SourDelete", true));
    EXPECT_FALSE(ini.SectionExists("System"));
    EXPECT_TRUE(ini.ReadSection("System").empty());
    ini.DeleteKey("System", "X");
    ini.EraseSection("System");
    struct stat st;
    // Reads, DeleteKey and EraseSection on a missing file leave it uncreated.
    EXPECT_NE(stat(path.c_str(), &st), 0);
    ini.WriteString("System", "SourceFile", "/data/a b.txt");
    ini.WriteInteger("System", "JobKind", 2);
    // The first write creates the file with CRLF endings, and the value with a space and slashes
    // is written as given.
    EXPECT_EQ(ReadFile(path), "[System]\r\nSourceFile=/data/a b.txt\r\nJobKind=2\r\n");
}

TEST(IniFileMissingTest, WriteIntoMissingFolderThrows) {
    TempDir dir;
    TIniFile ini(dir / "nofolder/x.ini");
    // A missing folder is not created; the write throws EIniFileException.
    EXPECT_THROW(ini.WriteBool("System", "Logging", true), EIniFileException);
}

TEST(IniFileFailureTest, FailedWriteThrowsAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "ro.ini";
    WriteFile(path, "[System]\r\nLogging=1\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteBool("System", "Logging", false), EIniFileException);
    EXPECT_THROW(ini.WriteString("Other", "Key", "v"), EIniFileException);
    // A failed write, whether it changes a key or adds a section, leaves the file as it was.
    EXPECT_EQ(ReadFile(path), "[System]\r\nLogging=1\r\n");
}

TEST(IniFileFailureTest, UnreadableFileIsNotReplacedByAWrite) {
    TempDir dir;
    const std::string path = dir / "folder.ini";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0); // exists but cannot be read as a file
    TIniFile ini(path);
    // A directory at the path reads as an empty file, so the default comes back, but writing
    // throws instead of replacing it.
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
    EXPECT_THROW(ini.WriteString("S", "K", "v"), EIniFileException);
}

TEST(IniFileFailureTest, LineBreaksCannotPlantOtherEntries) {
    TempDir dir;
    const std::string path = dir / "inject.ini";
    TIniFile ini(path);
    ini.WriteString("System", "SourceFile", "a");
    EXPECT_THROW(ini.WriteString("System", "SourceFile", "x\r\n[System]\r\nJobKind=3"),
                 EIniFileException);
    EXPECT_THROW(ini.WriteString("System", "Key=1", "x"), EIniFileException);
    EXPECT_THROW(ini.WriteString("Sys]tem", "Key", "x"), EIniFileException);
    EXPECT_EQ(ReadFile(path), "[System]\r\nSourceFile=a\r\n");
}

TEST(IniFileMissingTest, ByteOrderMarkBeforeTheFirstSection) {
    TempDir dir;
    const std::string path = dir / "bom.ini";
    WriteFile(path, "\xEF\xBB\xBF[System]\nLogging=0\n");
    TIniFile ini(path);
    EXPECT_FALSE(ini.ReadBool("System", "Logging", true));
    ini.WriteBool("System", "Logging", true);
    // The byte order mark stays at the start while the rewritten lines get CRLF endings.
    EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF[System]\r\nLogging=1\r\n");
}

} // namespace
} // namespace qd
