// The tokenizer and the token stream: kinds, payloads and raw text of the tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovra_math/tokenizer.hpp"

namespace {

using ovra_math::Token;
using ovra_math::TokenStream;
using ovra_math::tokenizer::tokenize;

// Indexed directly by Token::Kind in describe, so this list must follow the order of the enum
// exactly. A kind added there without a name here would read past the end of the array.
const char* const kKindNames[] = {
    "LBrace",
    "RBrace",
    "Caret",
    "Underscore",
    "Ampersand",
    "Tilde",
    "LParen",
    "RParen",
    "LBracket",
    "RBracket",
    "Pipe",
    "Plus",
    "Minus",
    "Equals",
    "Less",
    "Greater",
    "Comma",
    "Semicolon",
    "Colon",
    "Bang",
    "Prime",
    "Command",
    "DoubleBackslash",
    "ThinSpaceCmd",
    "MediumSpaceCmd",
    "NegThinSpaceCmd",
    "Char",
    "Digit",
    "Dot",
    "Begin",
    "End",
    "Whitespace",
    "Eof",
};

// "Kind" for tokens without payload, "Kind:payload" for the others.
std::vector<std::string> describe(const TokenStream& ts) {
    // Turns each token into its kind name, appending the payload only for Command, Char, Digit,
    // Begin and End. Every other kind must have length zero, which is checked as each token is
    // described.
    std::vector<std::string> out;
    for (const Token& t : ts.tokens) {
        std::string s = kKindNames[t.kind];
        switch (t.kind) {
            case Token::Command:
            case Token::Char:
            case Token::Digit:
            case Token::Begin:
            case Token::End: s += ":" + std::string(ts.payload(t)); break;
            default: EXPECT_EQ(t.length, 0u) << s;
        }
        out.push_back(s);
    }
    return out;
}

// One input text and the described tokens it must give, always ending in "Eof".
struct TokenCase {
    std::string text;
    std::vector<std::string> tokens;
};

TEST(Tokenizer, TokensOfTexts) {
    const std::vector<TokenCase> cases = {
        {"", {"Eof"}},
        {" \t\n\r\f", {"Whitespace", "Eof"}},
        {"x12", {"Char:x", "Digit:1", "Digit:2", "Eof"}},
        {"3.14", {"Digit:3", "Dot", "Digit:1", "Digit:4", "Eof"}},
        {"{}^_&~()[]|+-=<>,;:!'.",
         {"LBrace", "RBrace", "Caret",    "Underscore", "Ampersand", "Tilde",
          "LParen", "RParen", "LBracket", "RBracket",   "Pipe",      "Plus",
          "Minus",  "Equals", "Less",     "Greater",    "Comma",     "Semicolon",
          "Colon",  "Bang",   "Prime",    "Dot",        "Eof"}},
        {"\"#$%*/?@`",
         {"Char:\"", "Char:#", "Char:$", "Char:%", "Char:*", "Char:/", "Char:?", "Char:@", "Char:`",
          "Eof"}},
        {"a b", {"Char:a", "Whitespace", "Char:b", "Eof"}},
        {"\\alpha2", {"Command:alpha", "Digit:2", "Eof"}},
        {"\\alpha_1", {"Command:alpha", "Underscore", "Digit:1", "Eof"}},
        {"\\alpha*", {"Command:alpha", "Char:*", "Eof"}},
        {"\\alpha\xC3\xA9", {"Command:alpha", "Char:\xC3\xA9", "Eof"}},
        {"\\,\\:\\;\\!\\\\",
         {"ThinSpaceCmd", "MediumSpaceCmd", "MediumSpaceCmd", "NegThinSpaceCmd", "DoubleBackslash",
          "Eof"}},
        {"\\{", {"Command:{", "Eof"}},
        {"\\|", {"Command:|", "Eof"}},
        {"\\5", {"Command:5", "Eof"}},
        {"\\\xC3\xA9x", {"Command:\xC3\xA9", "Char:x", "Eof"}},
        {"\\\n", {"Command:\n", "Eof"}},
        {"\\\t", {"Command:\t", "Eof"}},
        {"\\", {"Command:", "Eof"}},
        {"\\\\\\", {"DoubleBackslash", "Command:", "Eof"}},
        {"\\ ", {"Whitespace", "Eof"}},
        {"\\  ", {"Whitespace", "Whitespace", "Eof"}},
        {"\\ x", {"Whitespace", "Char:x", "Eof"}},
        {"\\begin {pmatrix}", {"Begin:pmatrix", "Eof"}},
        {"\\begin\n\t{pmatrix}x", {"Begin:pmatrix", "Char:x", "Eof"}},
        {"\\begin{ p matrix }", {"Begin:p matrix", "Eof"}},
        {"\\begin{\xC2\xA0x\xE3\x80\x80}", {"Begin:x", "Eof"}},  // Unicode spaces are trimmed
        {"\\begin{matrix", {"Begin:matrix", "Eof"}},
        {"\\begin{a{b}c}", {"Begin:a{b", "Char:c", "RBrace", "Eof"}},
        {"\\begin", {"Begin:", "Eof"}},
        {"\\begin x", {"Begin:", "Char:x", "Eof"}},
        {"\\begin{}", {"Begin:", "Eof"}},
        {"\\end{a}}", {"End:a", "RBrace", "Eof"}},
        {"\\end", {"End:", "Eof"}},
        {"\\Begin{x}", {"Command:Begin", "LBrace", "Char:x", "RBrace", "Eof"}},
        {"\\beginx", {"Command:beginx", "Eof"}},
        {"\\endx{y}", {"Command:endx", "LBrace", "Char:y", "RBrace", "Eof"}},
        {"\xC2\xA0\v", {"Char:\xC2\xA0", "Char:\v", "Eof"}},
        {"\xF0\x9D\x91\xA5", {"Char:\xF0\x9D\x91\xA5", "Eof"}},  // a four-byte character
        // Bytes that are no UTF-8 become U+FFFD, one per byte.
        {"a\xFF\xC3", {"Char:a", "Char:\xEF\xBF\xBD", "Char:\xEF\xBF\xBD", "Eof"}},
        {"\\\xFF", {"Command:\xEF\xBF\xBD", "Eof"}},
        {"\xED\xA0\x80",
         {"Char:\xEF\xBF\xBD", "Char:\xEF\xBF\xBD", "Char:\xEF\xBF\xBD", "Eof"}},  // a surrogate
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(describe(tokenize(c.text)), c.tokens) << "text: " << c.text;
    }
}

// Byte-level white space skipping returns the index of the first byte from `start` that is not
// space, tab, line feed, form feed or carriage return. For "ab  " from 2, that is 4, the text's
// size. A vertical tab counts as no white space, so index 1 stays 1.
TEST(Tokenizer, ByteSkipperStopsAtNonWhitespace) {
    EXPECT_EQ(ovra_math::tokenizer::skip_whitespace(" \t\n\f\rx", 0), 5u);
    EXPECT_EQ(ovra_math::tokenizer::skip_whitespace("ab  ", 2), 4u);
    EXPECT_EQ(ovra_math::tokenizer::skip_whitespace("a\vb", 1), 1u);
}

// next returns the current token and advances, but pos never moves past the Eof token, at index 1
// for "x". Repeated calls keep returning Eof, and peek_next at the end does too.
TEST(TokenStream, NextStaysOnEof) {
    TokenStream ts = tokenize("x");
    EXPECT_EQ(ts.next().kind, Token::Char);
    EXPECT_EQ(ts.pos, 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ts.next().kind, Token::Eof);
        EXPECT_EQ(ts.pos, 1u);
    }
    EXPECT_EQ(ts.peek_next().kind, Token::Eof);
}

TEST(TokenStream, SkipWhitespaceStopsAtEof) {
    TokenStream ts = tokenize("  \\ ");
    ts.skip_whitespace();
    EXPECT_EQ(ts.current().kind, Token::Eof);
}

// Reading starts only when the current token is an LBrace and returns nullopt otherwise, even
// before leading white space. On success it rebuilds the group's text from its tokens: blank runs
// shrink to one space, nested braces are kept, "\:" is spelled "\;", and "\begin {m}" loses its
// space. An unclosed group reads to the end.
TEST(TokenStream, RawBraceString) {
    struct Case {
        std::string text;
        std::optional<std::string> raw;
        Token::Kind next;  // the current token afterwards
    };
    const std::vector<Case> cases = {
        {"{a   b}x", "a b", Token::Char},
        {"{a{b}c}", "a{b}c", Token::Eof},
        {"{\\alpha x}", "\\alpha x", Token::Eof},
        {"{\\:}", "\\;", Token::Eof},
        {"{x^2_{i}}", "x^2_{i}", Token::Eof},
        {"{\\begin {m} \\\\ \\, \\! \\end{m}}", "\\begin{m} \\\\ \\, \\! \\end{m}", Token::Eof},
        {"{x", "x", Token::Eof},
        {"{}", "", Token::Eof},
        {"x", std::nullopt, Token::Char},
        {" {x}", std::nullopt, Token::Whitespace},
    };
    for (const Case& c : cases) {
        TokenStream ts = tokenize(c.text);
        EXPECT_EQ(ts.read_raw_brace_string(), c.raw) << c.text;
        // After a read, the current token is the one after the closing brace. When nothing is
        // read, it stays where it was.
        EXPECT_EQ(ts.current().kind, c.next) << c.text;
    }
}

TEST(TokenStream, RawTextOfEveryKind) {
    // Every token's raw text, joined, rebuilds the formula up to spacing
    // and the spelling of "\:".
    const std::string text =
        "{}^_&~()[]|+-=<>,;:!'. x7\\alpha\\\\\\,\\:\\;\\!\\begin {a}\\end{b}\\ \\";
    std::string raw;
    const TokenStream ts = tokenize(text);
    for (const Token& t : ts.tokens) raw += ovra_math::parser::token_to_raw(ts, t);
    EXPECT_EQ(raw, "{}^_&~()[]|+-=<>,;:!'. x7\\alpha\\\\\\,\\;\\;\\!\\begin{a}\\end{b} \\");
}

}  // namespace
