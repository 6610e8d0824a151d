/*
 * Checks the integer conversions on texts they must accept and texts they must refuse. For each
 * accepted text, TryStrToInt and StrToInt must give the same value. For each refused one,
 * TryStrToInt must leave the output as it was and StrToIntDef must give its default. The 64-bit
 * parser and IntToStr are checked at their limits.
 */
#include "platform/intconv.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace qd {
namespace {

// Leading spaces, a sign, leading zeros and hexadecimal after $ or 0x are allowed, and both int32
// limits are reached exactly.
TEST(IntConvTest, AcceptedTexts) {
    struct {
        std::string text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"  42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"$1F", 31},
        {"$ff", 255},
        {"0x10", 16},
        {"-0X10", -16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", 2147483647},
    };
    for (const auto& c : cases) {
        int32_t v = 99;
        EXPECT_TRUE(TryStrToInt(c.text, v)) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
    }
}

TEST(IntConvTest, RefusedTexts) {
    const std::string cases[] = {
        "",           " ",           "42 ",       "4 2", "+",   "-",
        "$",          "0x",          "12a",       "1.0", "1e3", "--1",
        "2147483648", "-2147483649", "$80000000", "abc", "\t1", "99999999999999999999",
        "$G"};
    for (const auto& text : cases) {
        int32_t v = 99;
        EXPECT_FALSE(TryStrToInt(text, v)) << text;
        // The output keeps its 99 when the text is refused.
        EXPECT_EQ(v, 99) << text;
        EXPECT_EQ(StrToIntDef(text, -5), -5) << text;
    }
    try {
        StrToInt("12a");
        FAIL() << "no exception";
    } catch (const EConvertError& e) {
        // The message quotes the text as given.
        EXPECT_STREQ(e.what(), "'12a' is not a valid integer value");
    }
}

TEST(IntConvTest, SixtyFourBitAndBack) {
    int64_t v = 0;
    EXPECT_TRUE(TryStrToInt64("9223372036854775807", v));
    EXPECT_EQ(v, INT64_MAX);
    EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v));
    EXPECT_EQ(v, INT64_MIN);
    // Leading spaces are allowed in 64-bit text as well, and 2147483648 fits there though it
    // overflows 32 bits.
    EXPECT_TRUE(TryStrToInt64(" 2147483648", v));
    EXPECT_EQ(v, 2147483648LL);
    EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
    EXPECT_FALSE(TryStrToInt64("1 ", v));
    EXPECT_EQ(IntToStr(-12), "-12");
    EXPECT_EQ(IntToStr(0), "0");
    // The lowest int64 value is written out in full with its sign.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

} // namespace
} // namespace qd
