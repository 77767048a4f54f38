// Rows, atoms, numbers, scripts, groups and their error nodes.
#include "math_test_util.hpp"

namespace {

using namespace ovra_math::testing;
using ovra_math::Token;
using ovra_math::tokenizer::tokenize;

// Empty or blank input gives an empty row, and a lone item comes back bare rather than wrapped in
// a row. "(" is prefix and ")" postfix, while a leading "-" is still binary. A prime becomes the
// ident ′, and both ~ and \, give a thin space.
TEST(ParserCore, AtomsAndRows) {
    expect_trees({
        {"", R"j({"type":"row","children":[]})j"},
        {"   ", R"j({"type":"row","children":[]})j"},
        {"x", R"j({"type":"ident","value":"x"})j"},
        {" x ", R"j({"type":"ident","value":"x"})j"},
        {"x+1", R"j({"type":"row","children":[{"type":"ident","value":"x"},
                   {"type":"operator","symbol":"+","kind":"binary"},{"type":"number","value":"1"}]})j"},
        {"-x", R"j({"type":"row","children":[{"type":"operator","symbol":"-","kind":"binary"},
                  {"type":"ident","value":"x"}]})j"},
        {"f'(x)",
         R"j({"type":"row","children":[{"type":"ident","value":"f"},{"type":"ident","value":"′"},
                     {"type":"operator","symbol":"(","kind":"prefix"},{"type":"ident","value":"x"},
                     {"type":"operator","symbol":")","kind":"postfix"}]})j"},
        {"[]!|=<>,;:", R"j({"type":"row","children":[
            {"type":"operator","symbol":"[","kind":"prefix"},{"type":"operator","symbol":"]","kind":"postfix"},
            {"type":"operator","symbol":"!","kind":"postfix"},{"type":"operator","symbol":"|","kind":"binary"},
            {"type":"operator","symbol":"=","kind":"relation"},{"type":"operator","symbol":"<","kind":"relation"},
            {"type":"operator","symbol":">","kind":"relation"},{"type":"operator","symbol":",","kind":"punctuation"},
            {"type":"operator","symbol":";","kind":"punctuation"},{"type":"operator","symbol":":","kind":"punctuation"}]})j"},
        {"é*",
         R"j({"type":"row","children":[{"type":"ident","value":"é"},{"type":"ident","value":"*"}]})j"},
        {"a~b",
         R"j({"type":"row","children":[{"type":"ident","value":"a"},{"thin":null,"type":"space"},
                   {"type":"ident","value":"b"}]})j"},
        {"a\\,b",
         R"j({"type":"row","children":[{"type":"ident","value":"a"},{"thin":null,"type":"space"},
                     {"type":"ident","value":"b"}]})j"},
        {"\\:\\;\\!",
         R"j({"type":"row","children":[{"medium":null,"type":"space"},{"medium":null,"type":"space"},
                         {"neg_thin":null,"type":"space"}]})j"},
        {"\\quad\\qquad",
         R"j({"type":"row","children":[{"quad":null,"type":"space"},{"q_quad":null,"type":"space"}]})j"},
    });
}

// A dot joins a number only when digits lie on both sides. "1.2.3" stays one number, but "3.",
// ".5" and "1..2" split off each dot as its own number. Spaces and letters also end a number.
TEST(ParserCore, Numbers) {
    expect_trees({
        {"1.5", R"j({"type":"number","value":"1.5"})j"},
        {"1.2.3", R"j({"type":"number","value":"1.2.3"})j"},
        {"3.",
         R"j({"type":"row","children":[{"type":"number","value":"3"},{"type":"number","value":"."}]})j"},
        {".5",
         R"j({"type":"row","children":[{"type":"number","value":"."},{"type":"number","value":"5"}]})j"},
        {"1..2",
         R"j({"type":"row","children":[{"type":"number","value":"1"},{"type":"number","value":"."},
                    {"type":"number","value":"."},{"type":"number","value":"2"}]})j"},
        {"1 2",
         R"j({"type":"row","children":[{"type":"number","value":"1"},{"type":"number","value":"2"}]})j"},
        {"12x",
         R"j({"type":"row","children":[{"type":"number","value":"12"},{"type":"ident","value":"x"}]})j"},
    });
}

// The order of ^ and _ and any spaces between them give the same subsuperscript. A script takes
// one token: "12" is one number, but in "x^ab" only "a" is taken. A second ^ on the same base
// starts a new superscript whose base is an error node. A missing script is an error with empty
// raw text.
TEST(ParserCore, Scripts) {
    const std::string subsup =
        R"j({"type":"subsuperscript","base":{"type":"ident","value":"x"},
            "sub":{"type":"ident","value":"i"},"sup":{"type":"number","value":"2"}})j";
    expect_trees({
        {"x^2_i", subsup},
        {"x_i^2", subsup},
        {"x ^ 2 _ i", subsup},
        {"x^12",
         R"j({"type":"superscript","base":{"type":"ident","value":"x"},"script":{"type":"number","value":"12"}})j"},
        {"x^ab", R"j({"type":"row","children":[
            {"type":"superscript","base":{"type":"ident","value":"x"},"script":{"type":"ident","value":"a"}},
            {"type":"ident","value":"b"}]})j"},
        {"x^a^b", R"j({"type":"row","children":[
            {"type":"superscript","base":{"type":"ident","value":"x"},"script":{"type":"ident","value":"a"}},
            {"type":"superscript","base":{"type":"error","raw":"^","message":"^ without a base"},
             "script":{"type":"ident","value":"b"}}]})j"},
        {"x^{}",
         R"j({"type":"superscript","base":{"type":"ident","value":"x"},"script":{"type":"row","children":[]}})j"},
        {"x^{a+b}",
         R"j({"type":"superscript","base":{"type":"ident","value":"x"},"script":{"type":"row","children":[
            {"type":"ident","value":"a"},{"type":"operator","symbol":"+","kind":"binary"},{"type":"ident","value":"b"}]}})j"},
        {"x^", R"j({"type":"superscript","base":{"type":"ident","value":"x"},
                  "script":{"type":"error","raw":"","message":"unexpected end of input"}})j"},
        {"^2",
         R"j({"type":"superscript","base":{"type":"error","raw":"^","message":"^ without a base"},
                  "script":{"type":"number","value":"2"}})j"},
        {"_ {i}",
         R"j({"type":"subscript","base":{"type":"error","raw":"_","message":"_ without a base"},
                     "script":{"type":"ident","value":"i"}})j"},
        {"^_x",
         R"j({"type":"superscript","base":{"type":"error","raw":"^","message":"^ without a base"},
                   "script":{"type":"subscript","base":{"type":"error","raw":"_","message":"_ without a base"},
                             "script":{"type":"ident","value":"x"}}})j"},
        {"x^&", R"j({"type":"superscript","base":{"type":"ident","value":"x"},
                   "script":{"type":"error","raw":"&","message":"unexpected & outside environment"}})j"},
        {"x_\\\\", R"j({"type":"subscript","base":{"type":"ident","value":"x"},
                      "script":{"type":"error","raw":"\\\\","message":"unexpected row separator \\\\"}})j"},
        {"{x}^2",
         R"j({"type":"superscript","base":{"type":"ident","value":"x"},"script":{"type":"number","value":"2"}})j"},
        {"x'^2", R"j({"type":"row","children":[{"type":"ident","value":"x"},
            {"type":"superscript","base":{"type":"ident","value":"′"},"script":{"type":"number","value":"2"}}]})j"},
    });
}

// Braces around one item vanish and an empty group is an empty row. Adjacent groups merge into the
// enclosing row. An unclosed group becomes an error whose raw text is an abbreviated form, not the
// full source.
TEST(ParserCore, Groups) {
    expect_trees({
        {"{a}", R"j({"type":"ident","value":"a"})j"},
        {"{{a}}", R"j({"type":"ident","value":"a"})j"},
        {"{}", R"j({"type":"row","children":[]})j"},
        {"{a b}",
         R"j({"type":"row","children":[{"type":"ident","value":"a"},{"type":"ident","value":"b"}]})j"},
        {"{a}{b}",
         R"j({"type":"row","children":[{"type":"ident","value":"a"},{"type":"ident","value":"b"}]})j"},
        {"{", R"j({"type":"error","raw":"{","message":"unmatched { — missing }"})j"},
        {"{a b", R"j({"type":"error","raw":"{......","message":"unmatched { — missing }"})j"},
        {"x{a{b", R"j({"type":"row","children":[{"type":"ident","value":"x"},
            {"type":"error","raw":"{......","message":"unmatched { — missing }"}]})j"},
    });
}

// A row ends at "}", "&", "\\", "\end" or "\right"; at the top level the
// formula goes on after them, each kept as an error node.
TEST(ParserCore, StopTokensOutsideEverything) {
    // A stray "}" reports "unexpected end of input" and can still serve as a base for ^. After a
    // stray \right, its delimiter stays as an ordinary operator. A lone \end{x} is one error whose
    // raw text keeps the environment name.
    expect_trees({
        {"a}b", R"j({"type":"row","children":[{"type":"ident","value":"a"},
            {"type":"error","raw":"}","message":"unexpected end of input"},{"type":"ident","value":"b"}]})j"},
        {"a & b", R"j({"type":"row","children":[{"type":"ident","value":"a"},
            {"type":"error","raw":"&","message":"unexpected & outside environment"},{"type":"ident","value":"b"}]})j"},
        {"a \\\\ b", R"j({"type":"row","children":[{"type":"ident","value":"a"},
            {"type":"error","raw":"\\\\","message":"unexpected row separator \\\\"},{"type":"ident","value":"b"}]})j"},
        {"x \\right) y", R"j({"type":"row","children":[{"type":"ident","value":"x"},
            {"type":"error","raw":"\\right","message":"\\right without matching \\left"},
            {"type":"operator","symbol":")","kind":"postfix"},{"type":"ident","value":"y"}]})j"},
        {"\\end{x}", R"j({"type":"error","raw":"\\end{x}","message":"unexpected end of input"})j"},
        {"}^2",
         R"j({"type":"superscript","base":{"type":"error","raw":"}","message":"unexpected end of input"},
                   "script":{"type":"number","value":"2"}})j"},
        // The unclosed group keeps its error and the separator its own.
        {"{a & b}", R"j({"type":"row","children":[
            {"type":"error","raw":"{...","message":"unmatched { — missing }"},
            {"type":"error","raw":"&","message":"unexpected & outside environment"},
            {"type":"ident","value":"b"},{"type":"error","raw":"}","message":"unexpected end of input"}]})j"},
        {"a &= b \\\\ c &= d", R"j({"type":"row","children":[{"type":"ident","value":"a"},
            {"type":"error","raw":"&","message":"unexpected & outside environment"},
            {"type":"operator","symbol":"=","kind":"relation"},{"type":"ident","value":"b"},
            {"type":"error","raw":"\\\\","message":"unexpected row separator \\\\"},{"type":"ident","value":"c"},
            {"type":"error","raw":"&","message":"unexpected & outside environment"},
            {"type":"operator","symbol":"=","kind":"relation"},{"type":"ident","value":"d"}]})j"},
    });
}

// Each text has one atom before a stop token, or before the end for plain "a". pos 1 shows the row
// stops at the stop token and leaves it for the caller.
TEST(ParserCore, RowStopsWithoutConsuming) {
    for (const char* text : {"a}", "a&", "a\\\\", "a\\end{m}", "a\\right)", "a"}) {
        ovra_math::TokenStream ts = tokenize(text);
        EXPECT_EQ(ovra_math::parser::parse_row(ts).size(), 1u) << text;
        EXPECT_EQ(ts.pos, 1u) << text;
    }
}

// The leading space is its own token here, so the group fails at it with empty raw text and
// consumes nothing.
TEST(ParserCore, GroupMustStartAtCurrentToken) {
    ovra_math::TokenStream ts = tokenize(" {x}");
    EXPECT_EQ(
        dict(ovra_math::parser::parse_group(ts)),
        Json::parse(
            R"j({"type":"error","raw":"","message":"expected { but found something else"})j"));
    EXPECT_EQ(ts.pos, 0u);
}

// A closing brace, \end or empty input all give the same error with empty raw text, and the
// position stays at 0.
TEST(ParserCore, AtomAtEndConsumesNothing) {
    for (const char* text : {"}", "\\end{x}", ""}) {
        ovra_math::TokenStream ts = tokenize(text);
        EXPECT_EQ(
            dict(ovra_math::parser::parse_atom(ts)),
            Json::parse(R"j({"type":"error","raw":"","message":"unexpected end of input"})j"));
        EXPECT_EQ(ts.pos, 0u) << text;
    }
}

// Without an opening brace, the body runs to the row's stop token, here "}". That token is left as
// current, so "c" is not part of the body.
TEST(ParserCore, StyleBodyIsGroupOrRestOfRow) {
    ovra_math::TokenStream ts = tokenize(" a b } c");
    EXPECT_EQ(
        dict(ovra_math::parser::parse_style_body(ts)),
        Json::parse(
            R"j({"type":"row","children":[{"type":"ident","value":"a"},{"type":"ident","value":"b"}]})j"));
    EXPECT_TRUE(ts.at(Token::RBrace));
}

// Text is gathered from identifiers, numbers, operators, \text and named functions, with a space
// node giving one blank. Fractions, scripts and unknown commands add nothing, even in mid-row:
// "a\frac{b}{c}d" gives "ad".
TEST(ParserCore, PlainTextOfTrees) {
    using ovra_math::parser::extract_text_content;
    struct Case {
        const char* formula;
        const char* text;
    };
    const Case cases[] = {
        {"red", "red"},
        {"a~b", "a b"},
        {"{x2ab}", "x2ab"},
        {"{a{b{c}d}}+1.5", "abcd+1.5"},
        {"\\text{hi}\\sin\\,", "hisin "},
        {"\\frac{a}{b}", ""},
        {"x^2", ""},
        {"\\foo", ""},
        {"a\\frac{b}{c}d", "ad"},
    };
    // Each formula goes through the full parser first, so these cases also depend on how it groups
    // and unwraps braces.
    for (const Case& c : cases) {
        EXPECT_EQ(extract_text_content(ovra_math::parse(c.formula)), c.text) << c.formula;
    }
}

}  // namespace
