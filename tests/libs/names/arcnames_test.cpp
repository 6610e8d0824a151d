// The rule that turns stored names into UTF-8 (arcnames.h): UTF-8 stays, CP932 is read as
// characters before separators are looked for, CP437 ends the rule for ZIP and CAB names,
// and bytes no rule reads show as '?' without ever giving a separator, "." or ".." that
// the bytes did not hold. UTF-16 names of LHA's extensions keep every character.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "arcnames.h"
#include "outtree.h"
#include "support/foreignnames.h"

namespace qd::arc {
namespace {

struct Case {
    const char* what;
    std::string bytes;
    std::string marked; // NameToUtf8 with '?' for undecodable bytes (LHA, ARJ)
    std::string zipCab; // ZipCabName
};

TEST(ArcNames, EachRuleInItsTurn) {
    const std::vector<Case> cases = {
        {"UTF-8 stays", "\xC3\x9C\xC3\x96/\xE6\x97\xA5\xE6\x9C\xAC.txt", "ÜÖ/日本.txt",
         "ÜÖ/日本.txt"},
        {"ASCII stays, '\\' separates ZIP and CAB names", "dir\\a.txt", "dir\\a.txt", "dir/a.txt"},
        {"CP932 before separators", "\x95\x5C\x8E\xA6\\\x88\xEA\x97\x97\x95\x5C.txt",
         "表示\\一覧表.txt", "表示/一覧表.txt"},
        {"CP932 half-width katakana", "\xB1\xB2\xB3.txt", "ｱｲｳ.txt", "ｱｲｳ.txt"},
        {"CP932 fails, CP437 reads", "caf\x82.txt", "caf?.txt", "café.txt"},
        {"a lead byte before '.'", "caf\xE9.txt", "caf?.txt", "cafΘ.txt"},
        {"a place with no character keeps its 0x5C", "\x85\x5C\x85\x5Cx", "????x", "à/à/x"},
        {"the good characters stay", "\x95\x5C\xFF.txt", "表?.txt", "ò/\u00A0.txt"},
        {"a lead byte at the end", "a\x95", "a?", "aò"},
        {"overlong UTF-8 is no '/'",
         "a\xC0\xAF"
         "b",
         "aﾀｯb", "aﾀｯb"},
        {"a UTF-16 surrogate is no UTF-8", "\xED\xA0\x80", "恝?", "φáÇ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameToUtf8(c.bytes), c.marked) << c.what;
        EXPECT_EQ(ZipCabName(c.bytes), c.zipCab) << c.what;
    }
}

// Every character whose second CP932 byte is that of '\', ending a folder's name and
// standing in a file's name: one folder, one file, both named by the character.
TEST(ArcNames, EveryCp932CharacterWithTheByteOfBackslash) {
    for (const test::Cp932Char& c : test::Cp932With5C()) {
        const std::string bytes = std::string(c.cp932) + "\\" + c.cp932 + "x.txt";
        const std::string utf8 = std::string(c.utf8) + "/" + c.utf8 + "x.txt";
        EXPECT_EQ(ZipCabName(bytes), utf8) << c.utf8;
        const std::string name = NameToUtf8(bytes);
        EXPECT_EQ(SlashSeparators(name), utf8) << c.utf8;
        std::vector<std::string> parts;
        std::string why;
        ASSERT_TRUE(SplitEntryName(name, parts, why)) << c.utf8 << ": " << why;
        EXPECT_EQ(parts, (std::vector<std::string>{c.utf8, std::string(c.utf8) + "x.txt"}));
    }
}

// Whatever two bytes stand between "a" and "b", a name read with '?' for what no rule
// reads holds a '/', '\' or '.' only where the bytes hold that very character outside a
// CP932 character's second byte. A ZIP or CAB name read as CP437 (no CP932 character
// there) holds no more of them than its bytes.
TEST(ArcNames, NoReadingMakesASeparatorOrDot) {
    auto count = [](const std::string& s, char c) { return std::count(s.begin(), s.end(), c); };
    for (int first = 0x80; first <= 0xFF; ++first) {
        for (int second : {0x2E, 0x2F, 0x5C, 0x40, 0x7E, 0x7F, 0x80, 0xA0, 0xFC, 0xFD, 0xFF}) {
            SCOPED_TRACE(std::to_string(first) + " " + std::to_string(second));
            const std::string bytes =
                std::string("a") + static_cast<char>(first) + static_cast<char>(second) + "b";
            // A lead byte of CP932 takes a second byte of 0x40..0xFC as its own.
            const bool lead = (first >= 0x81 && first <= 0x9F) || (first >= 0xE0 && first <= 0xFC);
            const bool taken = lead && second >= 0x40 && second <= 0xFC && second != 0x7F;
            const std::string marked = NameToUtf8(bytes);
            EXPECT_EQ(count(marked, '.'), second == 0x2E ? 1 : 0);
            EXPECT_EQ(count(marked, '/') + count(marked, '\\'),
                      second == 0x2F || (second == 0x5C && !taken) ? 1 : 0);
            const std::string zip = ZipCabName(bytes);
            EXPECT_EQ(count(zip, '.'), second == 0x2E ? 1 : 0);
            EXPECT_EQ(count(zip, '\\'), 0);
            EXPECT_LE(count(zip, '/'), second == 0x2F || second == 0x5C ? 1 : 0);
        }
    }
}

TEST(ArcNames, Utf16KeepsEveryCharacter) {
    const struct {
        std::string utf16;
        std::string utf8;
    } cases[] = {
        {test::Encode("ÜÖÄüöä/äöüÄÖÜ.txt", "UTF-16LE"), "ÜÖÄüöä/äöüÄÖÜ.txt"},
        {test::Encode("Ελληνικά 表示 𠮷.txt", "UTF-16LE"), "Ελληνικά 表示 𠮷.txt"},
        // A lone surrogate, a NUL that ends the name, an odd last byte.
        {std::string("a\0\x00\xD8"
                     "b\0",
                     6),
         "a??b"},
        {std::string("a\0\0\0b\0", 6), "a"},
        {std::string("a\0b", 3), "a?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16LeToUtf8(c.utf16), c.utf8);
}

} // namespace
} // namespace qd::arc
