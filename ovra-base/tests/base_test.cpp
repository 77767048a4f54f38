// The helpers every stage shares: Unicode white space, ASCII keyword compare, the float numeral.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "ovra_base/ascii.hpp"
#include "ovra_base/decimal_float.hpp"
#include "ovra_base/white_space.hpp"

namespace {

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (c >> 18)));
        s.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

// The byte-level reading and the code point table must agree on every character: each stage
// uses whichever fits its input, and they must not disagree on what white space is.
TEST(WhiteSpace, BytesAgreeWithCodePoints) {
    int found = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string s = utf8(c);
        const bool space = ovra_base::is_white_space(c);
        found += space;
        ASSERT_EQ(ovra_base::white_space_length(s, 0), space ? s.size() : 0) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(ovra_base::trim_white_space("a" + s + "b" + s), "a" + s + "b" + (space ? "" : s)) << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(found, 25);
    for (char32_t c : {0x200Bu, 0x180Eu, 0xFEFFu, 0x1Cu}) EXPECT_FALSE(ovra_base::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(WhiteSpace, CutOrMalformedBytesAreNoSpace) {
    const std::string ideographic = utf8(0x3000);
    for (std::size_t cut = 1; cut < ideographic.size(); ++cut) {
        const std::string part = ideographic.substr(0, cut);
        EXPECT_EQ(ovra_base::white_space_length(part, 0), 0u);
        EXPECT_EQ(ovra_base::trim_white_space(part), part);
        EXPECT_EQ(ovra_base::trim_white_space(" x" + part), "x" + part);
    }
    // the last bytes of U+3000 after a foreign lead byte are no white space
    EXPECT_EQ(ovra_base::trim_white_space("x\xE4\x80\x80"), "x\xE4\x80\x80");
    EXPECT_EQ(ovra_base::trim_white_space(" \t" + ideographic + "\xC2\xA0"), "");
    EXPECT_EQ(ovra_base::trim_white_space(""), "");
}

TEST(Ascii, EqualsIgnoreAsciiCase) {
    EXPECT_TRUE(ovra_base::equals_ignore_ascii_case("NuLl", "null"));
    EXPECT_FALSE(ovra_base::equals_ignore_ascii_case("nul", "null"));
    EXPECT_FALSE(ovra_base::equals_ignore_ascii_case("nulls", "null"));
    // only ASCII capitals fold: a byte 0x20 above another is no case pair outside A-Z
    EXPECT_FALSE(ovra_base::equals_ignore_ascii_case("\xC3\x89", "\xC3\xA9"));
    EXPECT_FALSE(ovra_base::equals_ignore_ascii_case("[", "{"));
}

TEST(DecimalFloat, GrammarAndValues) {
    struct Case {
        std::string_view text;
        ovra_base::DecimalFloat form;
        double value;
    };
    using F = ovra_base::DecimalFloat;
    const Case cases[] = {
        {"1", F::Finite, 1},
        {"+1.5", F::Finite, 1.5},
        {"-.5", F::Finite, -0.5},
        {"5.", F::Finite, 5},
        {"1e3", F::Finite, 1000},
        {"1E+3", F::Finite, 1000},
        {"25e-1", F::Finite, 2.5},
        {"0.1", F::Finite, 0.1},
        {"1e-400", F::Finite, 0.0},
        {"0.000001e-999999999999", F::Finite, 0.0},
        {"1e400", F::TooLarge, 0},
        {"-1e400", F::TooLarge, 0},
        {"123456789e999999999999", F::TooLarge, 0},
        {"0.00001e309", F::Finite, 1e304},
        {"", F::Invalid, 0},
        {"+", F::Invalid, 0},
        {".", F::Invalid, 0},
        {"-.", F::Invalid, 0},
        {"e5", F::Invalid, 0},
        {"1e", F::Invalid, 0},
        {"1e+", F::Invalid, 0},
        {"1.2.3", F::Invalid, 0},
        {" 1", F::Invalid, 0},
        {"1 ", F::Invalid, 0},
        {"0x10", F::Invalid, 0},
        {"inf", F::Invalid, 0},
        {"nan", F::Invalid, 0},
        {"++1", F::Invalid, 0},
    };
    for (const Case& c : cases) {
        double value = -7;
        EXPECT_EQ(ovra_base::read_decimal_float(c.text, value), c.form) << c.text;
        if (c.form == F::Finite) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // a numeral too small for a double is a zero of its sign
    double tiny = 1;
    ASSERT_EQ(ovra_base::read_decimal_float("-1e-400", tiny), F::Finite);
    EXPECT_EQ(tiny, 0.0);
    EXPECT_TRUE(std::signbit(tiny));
}

}  // namespace
