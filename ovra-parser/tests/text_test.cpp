// Inline text syntax: math, citations, cross-references, variables and escapes in running text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <ovra_math/parser.hpp>

#include "source_map.hpp"
#include "text.hpp"

#include "timing.hpp"

using ovra_ast::Node;
using ovra_parser::SourceMap;
using ovra_parser::text::process_text;

namespace {

std::string span(const ovra_ast::Position& p) {
    return "@" + std::to_string(p.start.offset) + "-" + std::to_string(p.end.offset);
}

// One line per node: T"text", M"raw", X"target", V"path", E"message"|"raw", and
// C{id,pre=..,loc=..}{...} for citations; each followed by its offsets.
std::string describe(const Node& n) {
    switch (n.kind) {
        case Node::Text:
            return "T\"" + n.as<ovra_ast::TextNode>().value + "\"" + span(n.position());
        case Node::MathInline:
            return "M\"" + n.as<ovra_ast::MathNode>().raw + "\"" + span(n.position());
        case Node::CrossRef:
            return "X\"" + n.as<ovra_ast::CrossRefNode>().target + "\"" + span(n.position());
        case Node::Variable:
            return "V\"" + n.as<ovra_ast::VariableNode>().path + "\"" + span(n.position());
        case Node::Error: {
            const auto& e = n.as<ovra_ast::ErrorNode>();
            return "E\"" + e.message + "\"|\"" + e.rawContent + "\"" + span(n.position());
        }
        case Node::Citation: {
            std::string s = "C";
            for (const auto& k : n.as<ovra_ast::CitationNode>().keys) {
                s += "{" + k.id;
                if (k.prefix) s += ",pre=" + *k.prefix;
                if (k.locator) s += ",loc=" + *k.locator;
                s += "}";
            }
            return s + span(n.position());
        }
        default: return "?" + std::string(n.kind_name());
    }
}

std::vector<std::string> run(const std::string& text, std::uint64_t base = 0) {
    // The text sits at `base` in a larger input, as it does inside a document.
    const std::string input = std::string(base, '.') + text;
    const SourceMap map(input);
    std::vector<std::string> out;
    for (const auto& n : process_text(std::string_view(input).substr(base), base, map))
        out.push_back(describe(n));
    return out;
}

struct Case {
    std::string input;
    std::vector<std::string> expected;
};

void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(run(c.input), c.expected) << "input: " << c.input;
}

// A linear scan takes about ten times as long for ten times the input; a quadratic one a
// hundred.
void expect_linear(const std::function<std::string(std::size_t)>& make, std::size_t n,
                   const std::string& label) {
    auto work = [&](std::size_t count) {
        const std::string text = make(count);
        const SourceMap map(text);
        auto nodes = process_text(text, 0, map);
        ASSERT_FALSE(nodes.empty());
    };
    EXPECT_TRUE(timing::linear_in_size(n, work)) << label;
}

void expect_linear(const std::string& unit, std::size_t n) {
    expect_linear(
        [&](std::size_t count) {
            std::string text;
            text.reserve(unit.size() * count);
            for (std::size_t k = 0; k < count; ++k) text += unit;
            return text;
        },
        n, "unit=" + unit);
}

}  // namespace

TEST(InlineText, PlainText) {
    run_cases({
        {"", {}},
        {"plain words", {"T\"plain words\"@0-11"}},
        {"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", {"T\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\"@0-10"}},
        {"a { b } ] @ }", {"T\"a { b } ] @ }\"@0-13"}},
        {"{", {"T\"{\"@0-1"}},
        {"$", {"T\"$\"@0-1"}},
        {"[", {"T\"[\"@0-1"}},
    });
}

TEST(InlineText, Math) {
    run_cases({
        {"a $x$ b", {"T\"a \"@0-2", "M\"x\"@2-5", "T\" b\"@5-7"}},
        {"$ x$", {"T\"$ x$\"@0-4"}},
        {"$x $", {"T\"$x $\"@0-4"}},
        {"a $ b", {"T\"a $ b\"@0-5"}},
        {"$$", {"T\"$$\"@0-2"}},
        {"$\tx\n$", {"M\"\tx\n\"@0-5"}},
        {"$$x$", {"T\"$\"@0-1", "M\"x\"@1-4"}},
        {"$a$b$c$", {"M\"a\"@0-3", "T\"b\"@3-4", "M\"c\"@4-7"}},
        {"$ a $b$", {"T\"$ a \"@0-4", "M\"b\"@4-7"}},
        {"$a\nb$", {"M\"a\nb\"@0-5"}},
        {"{$x$", {"T\"{$x$\"@0-4"}},
        {"$x\\$", {"M\"x\\\"@0-4"}},
        {"$[@a]$", {"M\"[@a]\"@0-6"}},
    });
}

TEST(InlineText, MathTreeIsParsedFromRaw) {
    const std::string text = "see $x^2$ and $\\frac{1}{2}$";
    const SourceMap map(text);
    auto nodes = process_text(text, 0, map);
    ASSERT_EQ(nodes.size(), 4u);
    const auto& m = nodes[1].as<ovra_ast::MathNode>();
    EXPECT_EQ(m.raw, "x^2");
    EXPECT_EQ(m.tree.kind(), ovra_ast::MathKind::Superscript);
    EXPECT_EQ(nodes[3].as<ovra_ast::MathNode>().tree.kind(), ovra_ast::MathKind::Frac);
}

TEST(InlineText, Citations) {
    run_cases({
        {"[@smith]", {"C{smith}@0-8"}},
        {"[see @smith, p. 12; @jones]", {"C{smith,pre=see,loc=p. 12}{jones}@0-27"}},
        {"[@smith](x)", {"T\"[@smith](x)\"@0-11"}},
        {"[@a\nb]", {"T\"[@a\nb]\"@0-6"}},
        {"[a] [@b]", {"T\"[a] \"@0-4", "C{b}@4-8"}},
        {"[@]", {"C@0-3"}},
        {"[@, p. 5]", {"C@0-9"}},
        {"[@a; b]", {"C{a}@0-7"}},
        {"[x; @b]", {"C{b}@0-7"}},
        {"[b; x @c,]", {"C{c,pre=x}@0-10"}},
        {"[@a;;@b ; ]", {"C{a}{b}@0-11"}},
        {"[@ a , l ,m ]", {"C{a,loc=l ,m}@0-13"}},
        {"[cf. @a, 1 ; ibid @b,2]x", {"C{a,pre=cf.,loc=1}{b,pre=ibid,loc=2}@0-23", "T\"x\"@23-24"}},
        {"[email@x]", {"C{x,pre=email}@0-9"}},
        {"[@a@b]", {"C{b,pre=a}@0-6"}},
        {"[@$x$ {@r} \\]", {"C{r} \\,pre=$x$ {}@0-13"}},
        {"[no at]", {"T\"[no at]\"@0-7"}},
        {"[@a", {"T\"[@a\"@0-3"}},
        {"[[@a]", {"C{a,pre=[}@0-5"}},
        {"[@a] (x)", {"C{a}@0-4", "T\" (x)\"@4-8"}},
        {"x[@\xC3\xA9]", {"T\"x\"@0-1", "C{\xC3\xA9}@1-6"}},
    });
}

TEST(InlineText, CrossReferencesAndVariables) {
    run_cases({
        {"{@fig:intro-1}", {"X\"fig:intro-1\"@0-14"}},
        {"{@_a.b}", {"X\"_a.b\"@0-7"}},
        {"{@1fig}", {"E\"Invalid cross-reference target: 1fig\"|\"{@1fig}\"@0-7"}},
        {"{@ a}", {"E\"Invalid cross-reference target:  a\"|\"{@ a}\"@0-5"}},
        {"{@}", {"E\"Invalid cross-reference target: \"|\"{@}\"@0-3"}},
        {"{@a {b}", {"E\"Invalid cross-reference target: a {b\"|\"{@a {b}\"@0-7"}},
        {"{@a\nb}", {"E\"Invalid cross-reference target: a\nb\"|\"{@a\nb}\"@0-6"}},
        {"{@fig", {"T\"{@fig\"@0-5"}},
        {"see {@a} and {$b}.",
         {"T\"see \"@0-4", "X\"a\"@4-8", "T\" and \"@8-13", "V\"b\"@13-17", "T\".\"@17-18"}},
        {"{$user.name}", {"V\"user.name\"@0-12"}},
        {"{$user..name}", {"E\"Invalid variable path: user..name\"|\"{$user..name}\"@0-13"}},
        {"{$}", {"E\"Invalid variable path: \"|\"{$}\"@0-3"}},
        {"{$ x}", {"E\"Invalid variable path:  x\"|\"{$ x}\"@0-5"}},
        {"{$x", {"T\"{$x\"@0-3"}},
        {"{{@a}}", {"T\"{\"@0-1", "X\"a\"@1-5", "T\"}\"@5-6"}},
        {"{@a}}", {"X\"a\"@0-4", "T\"}\"@4-5"}},
    });
}

TEST(InlineText, Escapes) {
    run_cases({
        {"a\\$b", {"T\"a\"@0-1", "T\"$\"@1-3", "T\"b\"@3-4"}},
        {"\\\\", {"T\"\\\"@0-2"}},
        {"\\[@a]", {"T\"[@\"@0-3", "T\"a]\"@3-5"}},
        {"\\[see @a]", {"T\"\\\"@0-1", "C{a,pre=see}@1-9"}},
        {"\\{@fig}", {"T\"{@\"@0-3", "T\"fig}\"@3-7"}},
        {"\\{$x}", {"T\"{$x}\"@0-5"}},
        {"\\{$a b}c", {"T\"{$a b}\"@0-7", "T\"c\"@7-8"}},
        {"\\{$x", {"T\"\\{$x\"@0-4"}},
        {"\\{{", {"T\"{{\"@0-3"}},
        {"\\{x", {"T\"{\"@0-2", "T\"x\"@2-3"}},
        {"\\{", {"T\"{\"@0-2"}},
        {"\\}}", {"T\"}}\"@0-3"}},
        {"\\}x", {"T\"\\}x\"@0-3"}},
        {"\\n", {"T\"\\n\"@0-2"}},
        {"x\\", {"T\"x\\\"@0-2"}},
        {"\\$x$", {"T\"$\"@0-2", "T\"x$\"@2-4"}},
        {"\\\\$x$", {"T\"\\\"@0-2", "M\"x\"@2-5"}},
        {"\\\xC3\xA9", {"T\"\\\xC3\xA9\"@0-3"}},
    });
}

TEST(InlineText, AbsolutePositions) {
    EXPECT_EQ(run("a\\$b", 100),
              (std::vector<std::string>{"T\"a\"@100-101", "T\"$\"@101-103", "T\"b\"@103-104"}));

    // Lines and columns come from the whole input, not from the text's own start.
    const std::string input = "# T\n\nab $x$\n{@r}";
    const SourceMap map(input);
    auto nodes = process_text(std::string_view(input).substr(5), 5, map);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[1].position().start, (ovra_ast::Point{3, 4, 8}));
    EXPECT_EQ(nodes[1].position().end, (ovra_ast::Point{3, 7, 11}));
    EXPECT_EQ(nodes[2].position().start, (ovra_ast::Point{3, 7, 11}));
    EXPECT_EQ(nodes[2].position().end, (ovra_ast::Point{4, 1, 12}));
    EXPECT_EQ(nodes[3].position().start, (ovra_ast::Point{4, 1, 12}));
    EXPECT_EQ(nodes[3].position().end, (ovra_ast::Point{4, 5, 16}));
}

TEST(InlineText, Helpers) {
    using ovra_parser::text::split_id_locator;
    using P = std::pair<std::string, std::optional<std::string>>;
    EXPECT_EQ(split_id_locator(" smith , p. 12 "), (P{"smith", "p. 12"}));
    EXPECT_EQ(split_id_locator("a,b,c"), (P{"a", "b,c"}));
    EXPECT_EQ(split_id_locator("a, "), (P{"a", std::nullopt}));
    EXPECT_EQ(split_id_locator("\xE3\x80\x80x\xC2\xA0"), (P{"x", std::nullopt}));
    EXPECT_EQ(split_id_locator(", 5"), (P{"", "5"}));
    EXPECT_EQ(split_id_locator(""), (P{"", std::nullopt}));

    // A run of plain text is one node over exactly its bytes, and an empty run makes none, not
    // even between two constructs that touch.
    EXPECT_TRUE(run("", 1).empty());
    EXPECT_EQ(run("yz", 1), (std::vector<std::string>{"T\"yz\"@1-3"}));
    EXPECT_EQ(run("{@a}{@b}yz", 1),
              (std::vector<std::string>{"X\"a\"@1-5", "X\"b\"@5-9", "T\"yz\"@9-11"}));
}

// Inputs where a naive scan searches to the end (or the line end) from every opener.
TEST(InlineTextTiming, LinearTime) {
    for (const char* unit : {"{@a ", "{$a ", "[@a ", "[a ", "[x](y) ", "$ x ", "\\{$ {$ ",
                             "{@ {$ [ $ \\ ", "$a ]", "[ @ ] $ b", "{@x}", "$x$ ", "[@k; @j] "})
        expect_linear(unit, 20000);
    // One long line of "[" whose "]" follows only after the line feed.
    expect_linear([](std::size_t n) { return std::string(n, '[') + "@\n]"; }, 100000,
                  "long line of [");
}

// Nothing here recurses; deep brackets and braces are only text or flat constructs.
TEST(InlineText, DeeplyNestedInput) {
    const std::size_t deep = 100000;
    const std::string texts[] = {std::string(deep, '{') + std::string(deep, '}'),
                                 std::string(deep, '[') + "@a" + std::string(deep, ']'),
                                 "$" + std::string(deep, '{') + "x" + std::string(deep, '}') + "$",
                                 "{@" + std::string(deep, '{') + std::string(deep, '}')};
    for (const auto& t : texts) {
        const SourceMap map(t);
        auto nodes = process_text(t, 0, map);
        ASSERT_FALSE(nodes.empty());
        EXPECT_EQ(nodes.front().position().start.offset, 0u);
        EXPECT_EQ(nodes.back().position().end.offset, t.size());
    }
}

// Callers build nodes straight into a list that may already hold others: those stay first and
// untouched, and the new ones are exactly what process_text gives, plain or not.
TEST(InlineText, AppendKeepsWhatTheListHeld) {
    for (const std::string text : {"", "plain words", "a $x$ b", "\\$ [@k] {@t} {$v}", "tail {"}) {
        const SourceMap map(text);
        std::vector<Node> out;
        out.push_back(Node::text("before", map.position(0, 0)));
        ovra_parser::text::append_processed_text(out, text, 0, map);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(describe(out[0]), "T\"before\"@0-0") << text;
        std::vector<std::string> appended, direct;
        for (std::size_t k = 1; k < out.size(); ++k) appended.push_back(describe(out[k]));
        for (const auto& n : process_text(text, 0, map)) direct.push_back(describe(n));
        EXPECT_EQ(appended, direct) << text;
        EXPECT_EQ(direct.empty(), text.empty()) << text;
    }
}

// The search for bytes that may open a construct reads plain text in blocks; an escape at any
// place of texts of every length around the block sizes must be found, the first of two must win,
// and no read may leave the text (each text sits alone in a buffer of exactly its size, so the
// sanitizer build catches any byte read past either end).
TEST(InlineText, ConstructsAtEveryPlaceOfShortAndBlockSizedTexts) {
    for (std::size_t n = 2; n <= 40; ++n) {
        for (std::size_t k = 0; k + 2 <= n; ++k) {
            std::string text(n, 'a');
            text[k] = '\\';
            text[k + 1] = '$';
            if (k + 4 <= n) text[k + 3] = '{';  // a later special byte, left as text
            auto buffer = std::make_unique<char[]>(n);
            std::copy(text.begin(), text.end(), buffer.get());
            const std::string_view view(buffer.get(), n);
            const SourceMap map(view);
            std::vector<std::string> got;
            for (const auto& node : process_text(view, 0, map)) got.push_back(describe(node));
            std::vector<std::string> want;
            if (k > 0) want.push_back("T\"" + text.substr(0, k) + "\"@0-" + std::to_string(k));
            want.push_back("T\"$\"@" + std::to_string(k) + "-" + std::to_string(k + 2));
            if (k + 2 < n)
                want.push_back("T\"" + text.substr(k + 2) + "\"@" + std::to_string(k + 2) + "-" +
                               std::to_string(n));
            EXPECT_EQ(got, want) << "n=" << n << " k=" << k;
        }
    }
}

// Texts that makes_only_text accepts must become text nodes alone, whatever they hold: the
// Markdown mapping relies on it to treat such texts as plain. Random texts over the bytes that
// open or close constructs, with a fixed seed.
TEST(InlineText, TextsWithoutClosingBytesMakeOnlyTextNodes) {
    const std::string alphabet = "$[]{}@\\;,:.-_ aZ9\n";
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    std::size_t accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string t;
        const std::size_t len = 1 + next() % 24;
        for (std::size_t k = 0; k < len; ++k) t += alphabet[next() % alphabet.size()];
        if (!ovra_parser::text::makes_only_text(t)) continue;
        ++accepted;
        const SourceMap sm(t);
        for (const Node& n : process_text(t, 0, sm)) ASSERT_EQ(n.kind, Node::Text) << t;
    }
    EXPECT_GT(accepted, 1000u);
}
