/*
 * Checks EnumSet as a set of enum values. It checks members after construction from a list,
 * Include and Exclude, equality regardless of order and repeats, and value 63 held apart from 0.
 * It also checks use in constant expressions.
 */
#include "platform/enumset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qd {
namespace {

// Plain enumerators with the values 0, 1 and 2.
enum TColour { clRed, clGreen, clBlue };
// The highest value the set can hold.
enum TWide : unsigned { wLow = 0, wHigh = 63 };

using TColours = EnumSet<TColour>;

// Include and Exclude return a set, so calls can be chained inside one expression.
TEST(EnumSetTest, MembersAfterIncludeAndExclude) {
    struct {
        const char* what;
        TColours set;
        std::vector<TColour> in;
    } cases[] = {
        {"empty", TColours{}, {}},
        {"listed", TColours{clRed, clBlue}, {clRed, clBlue}},
        {"listed twice", TColours{clGreen, clGreen}, {clGreen}},
        {"included", TColours{}.Include(clGreen), {clGreen}},
        {"excluded", TColours{clRed, clGreen}.Exclude(clRed), {clGreen}},
        {"excluded absent", TColours{clBlue}.Exclude(clRed), {clBlue}},
        {"included and excluded", TColours{}.Include(clBlue).Exclude(clBlue), {}},
    };
    for (const auto& c : cases) {
        for (TColour e : {clRed, clGreen, clBlue}) {
            // Each enumerator is checked, so a stray extra member fails too.
            const bool expected = std::find(c.in.begin(), c.in.end(), e) != c.in.end();
            EXPECT_EQ(c.set.Contains(e), expected) << c.what << " value " << e;
        }
    }
}

TEST(EnumSetTest, EqualityIgnoresOrderAndRepeats) {
    EXPECT_EQ((TColours{clRed, clBlue}), (TColours{clBlue, clRed, clBlue}));
    EXPECT_NE((TColours{clRed}), (TColours{clRed, clGreen}));
    EXPECT_NE((TColours{}), (TColours{clRed}));
}

TEST(EnumSetTest, HighestValueIsKeptApartFromLowest) {
    // A set holding only 63 must not report 0 as a member.
    const EnumSet<TWide> s{wHigh};
    EXPECT_TRUE(s.Contains(wHigh));
    EXPECT_FALSE(s.Contains(wLow));
}

TEST(EnumSetTest, UsableInConstantExpressions) {
    // Include and Contains must be usable at compile time, or this line and the static_assert do
    // not compile.
    constexpr TColours s = TColours{clRed}.Include(clBlue);
    static_assert(s.Contains(clBlue) && !s.Contains(clGreen));
    EXPECT_TRUE(s.Contains(clRed));
}

} // namespace
} // namespace qd
