// Switch set, file arguments and the command-line builder.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "archiver/errors.h"
#include "archiver/options.h"
#include "support/scratch.h"

namespace qd {
namespace {

// Reads in binary mode so the response file's CRLF line ends are compared unchanged.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every switch starts as "not given": numbers hold -1 and strings hold the one-NUL marker. Feeding
// each default to the builder appends nothing, because AddSwitch skips -1 and AddString and AddDir
// skip the marker.
TEST(ArchiverOptions, FreshSetHasNoSwitchGiven) {
    TArchiverOptions o;
    TCmdOpt cmd;
#define QD_NUM(name)                                                                               \
    EXPECT_EQ(o.name(), -1) << #name;                                                              \
    cmd.AddSwitch(#name, o.name());
#define QD_STR(name)                                                                               \
    EXPECT_TRUE(IsNotGiven(o.name())) << #name;                                                    \
    cmd.AddString(#name, o.name());                                                                \
    cmd.AddDir(#name, o.name());
#define QD_LIST(name) EXPECT_TRUE(o.name().empty());
    // X-macro over all switches. It is called with one handler per kind: numeric, string and list.
    QD_ARCHIVER_SWITCHES(QD_NUM, QD_STR, QD_LIST)
#undef QD_NUM
#undef QD_STR
#undef QD_LIST
    EXPECT_EQ(cmd.Text, "");
    EXPECT_EQ(o.UserOptions(), "");
    EXPECT_EQ(o.UserFileList(), "");
    EXPECT_EQ(o.ResFileName(), "");
    EXPECT_EQ(o.PackFilter(), pfComponent);
    // By default the response file is used on pack, unpack and remove, but not on update.
    EXPECT_EQ(o.ResFileUsage(), (TResFileUsage{ruOnPack, ruOnUnpack, ruOnRemoveItem}));
    EXPECT_FALSE(o.ResFileUsage().Contains(ruOnUpdate));
    // Add always puts a separating space before its piece, so an empty user-options value still
    // appends one space.
    cmd.Add(o.UserOptions());
    EXPECT_EQ(cmd.Text, " ");
}

// The switch list expands to 57 numeric, 5 string and 1 list property. The five properties outside
// the list bring the total to 68.
TEST(ArchiverOptions, HasSixtyEightProperties) {
    int numeric = 0, text = 0, lists = 0;
#define QD_NUM(name) ++numeric;
#define QD_STR(name) ++text;
#define QD_LIST(name) ++lists;
    QD_ARCHIVER_SWITCHES(QD_NUM, QD_STR, QD_LIST)
#undef QD_NUM
#undef QD_STR
#undef QD_LIST
    EXPECT_EQ(numeric, 57);
    EXPECT_EQ(text, 5);
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(numeric + text + lists + 5, 68); // + UserOptions .. ResFileUsage
}

// The marker is a single NUL character, so "not given" and an explicit empty string stay distinct.
// AddString sends a bare switch for "" and nothing for the marker.
TEST(ArchiverOptions, NotGivenMarkerDiffersFromEmpty) {
    EXPECT_EQ(NotGivenText.size(), 1u);
    EXPECT_EQ(NotGivenText[0], '\0');
    EXPECT_FALSE(IsNotGiven(""));
    EXPECT_TRUE(IsNotGiven(std::string(1, '\0')));
}

TEST(ArchiverOptions, AssignCopiesEveryPropertyAndOwnsItsList) {
    TArchiverOptions src;
    // Each numeric switch gets a different value (0 to 56, which fits in int8_t), so two fields
    // swapped by Assign would show up as a mismatch.
    int8_t v = 0;
#define QD_NUM(name) src.Set##name(v++);
#define QD_STR(name) src.Set##name(std::string(#name) + "-value");
#define QD_LIST(name) src.Set##name({"*.bak", "*.tmp"});
    QD_ARCHIVER_SWITCHES(QD_NUM, QD_STR, QD_LIST)
#undef QD_NUM
#undef QD_STR
#undef QD_LIST
    src.SetUserOptions("-opt");
    src.SetUserFileList("extra");
    src.SetPackFilter(pfArchiver);
    src.SetResFileName("/tmp/list.rsp");
    src.SetResFileUsage({ruOnUpdate});

    TArchiverOptions dst;
    dst.Assign(src);
    v = 0;
#define QD_NUM(name) EXPECT_EQ(dst.name(), v++) << #name;
#define QD_STR(name) EXPECT_EQ(dst.name(), std::string(#name) + "-value");
#define QD_LIST(name) EXPECT_EQ(dst.name(), (std::vector<std::string>{"*.bak", "*.tmp"}));
    QD_ARCHIVER_SWITCHES(QD_NUM, QD_STR, QD_LIST)
#undef QD_NUM
#undef QD_STR
#undef QD_LIST
    EXPECT_EQ(dst.UserOptions(), "-opt");
    EXPECT_EQ(dst.UserFileList(), "extra");
    EXPECT_EQ(dst.PackFilter(), pfArchiver);
    EXPECT_EQ(dst.ResFileName(), "/tmp/list.rsp");
    EXPECT_EQ(dst.ResFileUsage(), TResFileUsage{ruOnUpdate});

    // Changing dst's list leaves src's list unchanged, so Assign gives dst its own vector.
    dst.jx().push_back("*.log");
    dst.jx()[0] = "changed";
    EXPECT_EQ(src.jx(), (std::vector<std::string>{"*.bak", "*.tmp"}));
}

// A TPersistent of another class, used as the wrong partner for Assign.
class OtherPersistent : public TPersistent {
public:
    std::string ClassName() const override { return "OtherPersistent"; }
};

// Assign raises EConvertError in both directions, and the destination keeps its value. The message
// names the source class first and the destination second.
TEST(ArchiverOptions, AssignAcrossClassesRaisesAndKeepsDestination) {
    TArchiverOptions o;
    o.Setx(1);
    OtherPersistent other;
    EXPECT_THROW(o.Assign(other), EConvertError);
    EXPECT_EQ(o.x(), 1);
    try {
        other.Assign(o);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TArchiverOptions to a OtherPersistent");
    }
}

// Pieces come out in argument order and duplicates are kept. Wide text is converted to UTF-8, and
// C-string arrays stop at their nullptr terminator. Empty texts, a null array, an empty variant
// and TVarNull add nothing, and neither do the plain int64_t, char and bool alternatives. A
// variant holding true gives "True".
TEST(ExpandFileArgs, EveryKindInOrder) {
    const char* arr[] = {"arr1", "", "arr2", nullptr};
    const std::vector<std::string> list{"list1", "", "list2"};
    TFileArgs args{std::string("text"),
                   "cstring",
                   std::wstring(L"w\u65e5\u672c"),
                   TCStringArray{arr},
                   TCStringArray{nullptr},
                   list,
                   TVariant::Of(std::string("var")),
                   TVariant::Of(int64_t{42}),
                   TVariant::Of(true),
                   TVariant::Of(std::monostate{}),
                   TVariant::ArrayOf({std::string("e1"), int64_t{7}, 2.5, TVarNull{}}),
                   int64_t{99},
                   'c',
                   false,
                   std::string(""),
                   std::string("text")};
    EXPECT_EQ(ExpandFileArgs(args),
              (std::vector<std::string>{"text", "cstring", "w日本", "arr1", "arr2", "list1",
                                        "list2", "var", "42", "True", "e1", "7", "2.5", "text"}));
}

TEST(ExpandFileArgs, KeepEmptyKeepsEmptyTexts) {
    // With keepEmpty set, empty texts survive, both as plain strings and inside lists.
    EXPECT_EQ(ExpandFileArgs(TFileArgs{std::string(""), "a", std::vector<std::string>{""}}, true),
              (std::vector<std::string>{"", "a", ""}));
}

struct CmdCase {
    const char* what;
    std::function<void(TCmdOpt&)> build;
    const char* expected;
};

class CmdOptCases : public ::testing::TestWithParam<CmdCase> {};

// Each case starts from an empty builder, so Text holds only what build appended.
TEST_P(CmdOptCases, Appends) {
    TCmdOpt cmd;
    GetParam().build(cmd);
    EXPECT_EQ(cmd.Text, GetParam().expected) << GetParam().what;
}

// AddSwitch skips -1 and sends 0. AddFlag appends only for true. AddString wraps the whole "-name
// value" piece in quotes, and an empty value sends the bare switch. A name beginning with a space
// loses both the space and the dash, and an empty name quotes the value alone.
INSTANTIATE_TEST_SUITE_P(
    TCmdOpt, CmdOptCases,
    ::testing::Values(
        CmdCase{"empty piece", [](TCmdOpt& c) { c.Add(""); }, " "},
        CmdCase{"switch 0", [](TCmdOpt& c) { c.AddSwitch("x", 0); }, " -x0"},
        CmdCase{"switch -1", [](TCmdOpt& c) { c.AddSwitch("x", -1); }, ""},
        CmdCase{"switch full value", [](TCmdOpt& c) { c.AddSwitch("jw", 127); }, " -jw127"},
        CmdCase{"flag",
                [](TCmdOpt& c) {
                    c.AddFlag("r", true);
                    c.AddFlag("q", false);
                },
                " -r"},
        CmdCase{"string empty value", [](TCmdOpt& c) { c.AddString("jo", ""); }, " \"-jo\""},
        CmdCase{"string marker", [](TCmdOpt& c) { c.AddString("jo", NotGivenText); }, ""},
        CmdCase{"string value", [](TCmdOpt& c) { c.AddString("jo", "000000"); }, " \"-jo000000\""},
        CmdCase{"string blank name", [](TCmdOpt& c) { c.AddString(" pw", "abc"); }, " \"pwabc\""},
        CmdCase{"string no name", [](TCmdOpt& c) { c.AddString("", "/a b.lzh"); }, " \"/a b.lzh\""},
        CmdCase{"separate value",
                [](TCmdOpt& c) {
                    // With SeparateValue, the switch goes unquoted and the value is quoted as its
                    // own piece. The space-led name " o" again gets no dash.
                    c.SeparateValue = true;
                    c.AddString("jo", "1");
                    c.AddString(" o", "/x");
                },
                " -jo \"1\" o \"/x\""},
        CmdCase{"dir gets slash", [](TCmdOpt& c) { c.AddDir("", "/tmp"); }, " \"/tmp/\""},
        CmdCase{"dir keeps slash", [](TCmdOpt& c) { c.AddDir("", "/tmp/"); }, " \"/tmp/\""},
        CmdCase{"dir multibyte end", [](TCmdOpt& c) { c.AddDir("w", "/作業"); }, " \"-w/作業/\""},
        CmdCase{"dir empty or marker",
                [](TCmdOpt& c) {
                    // AddDir adds nothing for an empty value or the marker. It appends "/" only
                    // when the value does not already end in one, and that works after a multibyte
                    // last character too.
                    c.AddDir("", "");
                    c.AddDir("w", NotGivenText);
                },
                ""},
        CmdCase{"file filter",
                [](TCmdOpt& c) {
                    // AddFile passes the value through FileNameFilter before quoting it.
                    c.FileNameFilter = [](const std::string& s) { return s + ".f"; };
                    c.AddFile("", "a");
                },
                " \"a.f\""}));

TEST(TCmdOpt, AddFilesSkipsEmptyLinesAndCountsNames) {
    TCmdOpt cmd;
    // Empty entries are skipped and the return value counts only the names appended. Each name
    // gets the switch prefix inside its quotes.
    EXPECT_EQ(cmd.AddFiles("jx", TFileArgs{std::vector<std::string>{"*.bak", "", "a b"}}), 2);
    EXPECT_EQ(cmd.Text, " \"-jx*.bak\" \"-jxa b\"");
}

class TempDir : public ::testing::Test {
protected:
    // Each test gets a fresh directory, removed with all its contents afterwards.
    void SetUp() override { dir = test::FreshTestDir("qd-options-"); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

using ResponseFile = TempDir;

TEST_F(ResponseFile, WritesOneQuotedNamePerLineAndAddsAtPiece) {
    const std::string rsp = (dir / "list.rsp").string();
    {
        // Pre-existing content shows that the response file is truncated rather than appended to.
        std::ofstream old(rsp);
        old << "old content that must go away\n";
    }
    TCmdOpt cmd;
    cmd.FileNameFilter = [](const std::string& s) { return "F" + s; };
    // The filter is applied to each name and the empty entry is skipped, so 3 names are written.
    // Each is quoted on its own CRLF line, and the command line gets only the quoted "@path".
    EXPECT_EQ(cmd.AddResponseFile(TFileArgs{std::vector<std::string>{"a", "", "b c", "日本"}}, rsp),
              3);
    EXPECT_EQ(ReadAll(rsp), "\"Fa\"\r\n\"Fb c\"\r\n\"F日本\"\r\n");
    EXPECT_EQ(cmd.Text, " \"@" + rsp + "\"");
}

TEST_F(ResponseFile, UncreatableFileRaisesAndAddsNothing) {
    TCmdOpt cmd;
    // When the file cannot be created, EFCreateError is raised and Text is unchanged.
    EXPECT_THROW(cmd.AddResponseFile(TFileArgs{"a"}, (dir / "no" / "such" / "x.rsp").string()),
                 EFCreateError);
    EXPECT_EQ(cmd.Text, "");
}

// A quote or a newline in any name is refused before the file is opened. The file is never
// created, even for the acceptable "ok".
TEST_F(ResponseFile, NamesThatWouldBreakTheFileAreRefusedBeforeWriting) {
    const std::string rsp = (dir / "list.rsp").string();
    TCmdOpt cmd;
    EXPECT_THROW(cmd.AddResponseFile(TFileArgs{"ok", "bad\"name"}, rsp), EArchiver);
    EXPECT_THROW(cmd.AddResponseFile(TFileArgs{"ok", "two\nlines"}, rsp), EArchiver);
    EXPECT_FALSE(std::filesystem::exists(rsp));
    EXPECT_EQ(cmd.Text, "");
}

// A double quote inside a quoted piece would end the quote early and turn the text after it, such
// as "-d", into a switch of its own. Each adder refuses it with EArchiver.
TEST(TCmdOpt, DoubleQuoteInAQuotedPieceIsRefused) {
    TCmdOpt cmd;
    cmd.Add("-+");
    EXPECT_THROW(cmd.AddFileName("", "/tmp/a\" -d \"b"), EArchiver);
    EXPECT_THROW(cmd.AddString("jo", "1\""), EArchiver);
    EXPECT_THROW(cmd.AddDir("w", "/tmp/\"x"), EArchiver);
    EXPECT_THROW(cmd.AddFiles("", TFileArgs{"fine", "not\"fine"}), EArchiver);
    // None of the refused text reached the command line.
    EXPECT_EQ(cmd.Text.find("not"), std::string::npos);
    EXPECT_EQ(cmd.Text.find("-d"), std::string::npos);
}

} // namespace
} // namespace qd
