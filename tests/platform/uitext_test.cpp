// Texts kept in their source language by the parts without Qt: their values filled in.
#include "platform/exceptions.h"
#include "platform/uitext.h"

#include <gtest/gtest.h>

namespace qd {
namespace {

TEST(FillArgs, PutsEachValueInItsPlaceInOnePass) {
    struct Case {
        const char* pattern;
        std::vector<std::string> values;
        const char* want;
    } cases[] = {
        {"%1 を扱うには %2 が 必要です。",
         {"ARJ 形式書庫", "UNARJ32J.DLL"},
         "ARJ 形式書庫 を扱うには UNARJ32J.DLL が 必要です。"},
        {"%2 before %1", {"a", "b"}, "b before a"},
        // A value that holds a placeholder is not filled again.
        {"%1 and %2", {"%2", "x"}, "%2 and x"},
        // Numbers without a value, a lone %, %0 and a % at the end stay.
        {"%1 of %3", {"one"}, "one of %3"},
        {"100% sure, %0, 5%", {"v"}, "100% sure, %0, 5%"},
        {"%1%1", {"ab"}, "abab"},
        {"", {"x"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillArgs(c.pattern, c.values), c.want) << c.pattern;
}

TEST(UiText, TextFillsNestedTextsAndValues) {
    UiText family = QD_TR("Archiver", "ARJ 形式書庫");
    UiText t = QD_TR("Archiver", "%1 を扱うには %2 が 必要です。");
    t.Arg(family).Arg("UNARJ32J.DLL").Arg(std::string("libunarj32j.so"));
    EXPECT_EQ(t.Text(), "ARJ 形式書庫 を扱うには UNARJ32J.DLL が 必要です。");
    EXPECT_FALSE(t.IsValue());
    EXPECT_STREQ(t.Context(), "Archiver");
    ASSERT_EQ(t.Args().size(), 3u);
    EXPECT_FALSE(t.Args()[0].IsValue());
    EXPECT_TRUE(t.Args()[1].IsValue());
    EXPECT_EQ(UiText::Value("%1 stays").Text(), "%1 stays");
}

TEST(UiText, ExceptionsKeepTheTextBesideTheirMessage) {
    try {
        throw EInOutError(
            QD_TR("Job", "cannot write in the folder %1: %2").Arg("/x").Arg("No space"), 28);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "cannot write in the folder /x: No space");
        EXPECT_EQ(e.Ui().Source(), "cannot write in the folder %1: %2");
        EXPECT_EQ(e.Ui().Args().size(), 2u);
    }
    const Exception plain("a plain message");
    EXPECT_TRUE(plain.Ui().IsValue());
    EXPECT_EQ(plain.Ui().Text(), "a plain message");
}

} // namespace
} // namespace qd
