// The helpers every stage shares: Unicode white space, ASCII keyword compare, the float numeral.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "ovra_base/ascii.hpp"
#include "ovra_base/decimal_float.hpp"
#include "ovra_base/white_space.hpp"

namespace {

// Checks one well-formed character, given as its bytes and its code point.
void expect_agree(const std::string& s, char32_t c, int& spaces) {
    const bool space = ovra_base::is_white_space(c);
    spaces += space;
    ASSERT_EQ(ovra_base::white_space_length(s, 0), space ? s.size() : 0)
        << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(ovra_base::trim_white_space("a" + s + "b" + s), "a" + s + "b" + (space ? "" : s))
        << std::hex << static_cast<unsigned>(c);
}

// The byte-level reading and the code point table must agree on every character of one to three
// bytes (white space has no longer ones): each stage uses whichever fits its input.
TEST(WhiteSpace, BytesAgreeWithCodePoints) {
    int spaces = 0;
    for (unsigned b0 = 0; b0 < 0x80; ++b0)
        expect_agree(std::string(1, static_cast<char>(b0)), b0, spaces);
    for (unsigned b0 = 0xC2; b0 <= 0xDF; ++b0)
        for (unsigned b1 = 0x80; b1 <= 0xBF; ++b1)
            expect_agree({static_cast<char>(b0), static_cast<char>(b1)},
                         ((b0 & 0x1F) << 6) | (b1 & 0x3F), spaces);
    for (unsigned b0 = 0xE0; b0 <= 0xEF; ++b0)
        for (unsigned b1 = (b0 == 0xE0 ? 0xA0 : 0x80); b1 <= 0xBF; ++b1)
            for (unsigned b2 = 0x80; b2 <= 0xBF; ++b2)
                expect_agree({static_cast<char>(b0), static_cast<char>(b1), static_cast<char>(b2)},
                             ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F), spaces);
    EXPECT_EQ(spaces, 25);
    for (char32_t c : {0x200Bu, 0x180Eu, 0xFEFFu, 0x1Cu, 0x10FFFFu})
        EXPECT_FALSE(ovra_base::is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(WhiteSpace, CutOrMalformedBytesAreNoSpace) {
    const std::string ideographic = "\xE3\x80\x80";  // U+3000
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

// The classes answer alike for a byte given as char, unsigned char or int, and no byte outside
// the ASCII ranges (the ones beside them, the ones 0x20 apart, non-ASCII, -1) is in them.
TEST(Ascii, CharacterClasses) {
    auto check = [](int c, unsigned byte) {
        const bool digit = byte >= '0' && byte <= '9';
        const bool upper = byte >= 'A' && byte <= 'Z';
        const bool letter = upper || (byte >= 'a' && byte <= 'z');
        EXPECT_EQ(ovra_base::is_ascii_digit(c), digit) << c;
        EXPECT_EQ(ovra_base::is_ascii_upper(c), upper) << c;
        EXPECT_EQ(ovra_base::is_ascii_letter(c), letter) << c;
        EXPECT_EQ(ovra_base::is_ascii_alnum(c), letter || digit) << c;
        const bool hex_letter = (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F');
        EXPECT_EQ(ovra_base::is_ascii_hex_letter(c), hex_letter) << c;
        EXPECT_EQ(ovra_base::is_ascii_hex_digit(c), digit || hex_letter) << c;
        const int value = digit        ? static_cast<int>(byte - '0')
                          : hex_letter ? static_cast<int>((byte | 0x20) - 'a' + 10)
                                       : -1;
        EXPECT_EQ(ovra_base::ascii_hex_value(c), value) << c;
    };
    for (unsigned byte = 0; byte < 256; ++byte) {
        check(static_cast<int>(byte), byte);
        check(static_cast<char>(byte), byte);
        check(static_cast<unsigned char>(byte), byte);
    }
    check(-1, 256);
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
