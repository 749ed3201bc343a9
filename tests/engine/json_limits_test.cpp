// Outside JSON: the nesting limit, numbers that do not fit their record members, and the
// short prefix shown of bad input.
#include "engine/json_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/json_record.h"

namespace ma {
namespace {

// Puts all openers before all closers, so the text is exactly `depth` levels deep: nested(2) is
// "[[]]" and nested(0) is empty.
std::string nested(size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonLimits, NestingDepthCountsBracketsOutsideStringsOnly) {
    struct Case {
        std::string text;
        size_t depth;
    } cases[] = {
        {"", 0},
        {"17", 0},
        {"{\"a\":[1,{\"b\":[]}]}", 4},
        {"\"[[[[\"", 0},
        {"[\"\\\"[[\"]", 1},  // an escaped quote does not end the string
        {"]]]][", 1},         // stray closers do not go below zero
        {nested(300), 257},   // counting stops one past the limit
    };
    for (const auto& c : cases) EXPECT_EQ(json_limits::nestingDepth(c.text), c.depth) << c.text;
    // 256 is the deepest text accepted and 257 the first refused, so a count that stops at 257
    // still decides the question.
    EXPECT_TRUE(json_limits::depthWithin(nested(256)));
    EXPECT_FALSE(json_limits::depthWithin(nested(257)));
}

// The defaults let each text name just the member under test.
struct Member {
    int pos = 0;
    float ratio = 0;
    std::vector<int> prices;
    int16_t small = 0;
};
MA_JSON_RECORD(Member, pos, ratio, prices, small)

TEST(JsonLimits, RecordsRefuseDeepTextsAndNumbersTheirMembersCannotHold) {
    // Cases sit at the edges of the member types. -2147483648 is the lowest int and passes;
    // 2147483648 is one above the highest and fails. 40000 would fit an int but not an int16_t,
    // which ends at 32767. 1e300 is a finite double, yet beyond the float range of about 3.4e38.
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {R"({"pos":2,"ratio":1.15,"prices":[10,20]})", true},
        {R"({"pos":2.0})", true},
        {R"({"pos":-2147483648})", true},
        {R"({"pos":5.7e85})", false},
        {R"({"pos":-1e20})", false},
        {R"({"pos":2147483648})", false},
        {R"({"pos":18446744073709551615})", false},
        {R"({"ratio":1e300})", false},
        {R"({"ratio":-1e39})", false},
        {R"({"prices":[10,1e40]})", false},
        {R"({"small":40000})", false},
        {R"({"pos":"2"})", false},
        {"{\"prices\":" + nested(400) + "}", false},
    };
    for (const auto& c : cases) {
        std::string why;
        auto r = parseRecord<Member>(c.text, &why);
        EXPECT_EQ(r.has_value(), c.ok) << c.text.substr(0, 60) << " " << why;
        if (!c.ok) {
            EXPECT_FALSE(why.empty());
        }
    }
    auto truncated = parseRecord<Member>(R"({"pos":2.7})");
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->pos, 2) << "an in-range fraction is truncated, as before";
}

TEST(JsonLimits, ParseRefusesTooDeepTextsWithTheReason) {
    std::string why;
    // Braces without keys are not valid JSON either, so finding the depth in the reason shows that
    // depth is reported ahead of the syntax error.
    EXPECT_FALSE(json_limits::parse(nested(100000, '{', '}'), &why));
    EXPECT_NE(why.find("deeper than 256"), std::string::npos) << why;
    EXPECT_FALSE(json_limits::parse("{\"a\":", &why));
    auto ok = json_limits::parse(nested(50));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->is_array());
}

TEST(JsonLimits, ShortPrefixShowsAFewPrintableBytesAndTheLength) {
    EXPECT_EQ(json_limits::shortPrefix("state"), "state");
    const std::string big(10'000'000, 'x');
    const std::string shown = json_limits::shortPrefix(big);
    EXPECT_LT(shown.size(), 80u);
    EXPECT_NE(shown.find("10000000 bytes"), std::string::npos);
    // The explicit length 5 covers 'a', newline, 'b', 0x01 and 0xff; each of the three unprintable
    // bytes becomes one '?'.
    EXPECT_EQ(json_limits::shortPrefix(std::string("a\nb\x01\xff", 5)), "a?b??");
}

}  // namespace
}  // namespace ma
