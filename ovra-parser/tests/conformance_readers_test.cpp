// The syntax readers held to their documented behaviour, case by case: frontmatter blocks and
// YAML typing, tags and attribute values with every error's text and span, and the inline text
// syntax with the position of every node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.hpp"
#include "frontmatter.hpp"
#include "source_map.hpp"
#include "tags.hpp"
#include "text.hpp"

using ovra_ast::Json;
using ovra_ast::Node;
using ovra_parser::SourceMap;

namespace {

// ---- descriptions -------------------------------------------------------------------------

std::string offsets(const ovra_ast::Position& p) {
    // Spans are shown as byte offsets only, as start-end; line and column are left out so that one
    // string can be compared per attribute or node.
    return std::to_string(p.start.offset) + "-" + std::to_string(p.end.offset);
}

// Numbers keep their kind: u (unsigned), i (signed), d (double).
std::string describe_json(const Json& v) {
    // The unsigned test comes first, so it decides the prefix wherever more than one number test
    // holds; a hex scalar such as 0x1f reads u31.
    if (v.is_number_unsigned()) return "u" + v.dump();
    if (v.is_number_integer()) return "i" + v.dump();
    if (v.is_number_float()) return "d" + v.dump();
    // Anything that is not a number is its compact dump, so strings stay quoted and arrays and
    // objects print without spaces.
    return v.dump();
}

// Accessors are tried in a fixed order, and the first one that matches decides the text; a value
// matching none of them is treated as a variable.
std::string describe_value(const ovra_ast::AttributeValue& v) {
    if (v.is_null()) return "null";
    if (const bool* b = v.as_bool()) return *b ? "true" : "false";
    if (const Json* n = v.as_number()) return describe_json(*n);
    // The string is run through Json so that quotes and escapes show up, which lets a string "1"
    // be told apart from the number u1.
    if (const std::string* s = v.as_string()) return Json(*s).dump();
    if (const Json* a = v.as_array()) return "array" + a->dump();
    if (const Json* o = v.as_object()) return "object" + o->dump();
    // A variable prints its own span, which differs from the attribute's; for <Card a={$x}b> it is
    // 8-12, covering {$x}, while attribute a spans 6-12.
    const ovra_ast::VariableNode* var = v.as_variable();
    return "$" + var->path + "@" + offsets(var->position);
}

// "none", "error <message> | <raw> | start-end", or "tag <Name>[/] end=<local> <attrs>".
std::string describe_tag(const ovra_parser::tags::OpenTagResult& r) {
    using namespace ovra_parser::tags;
    if (std::holds_alternative<std::monostate>(r)) return "none";
    // An error shows its message, the raw text it blames and that text's start-end offsets, so one
    // string can check all three at once.
    if (const auto* e = std::get_if<TagError>(&r))
        return "error " + e->message + " | " + e->raw + " | " + std::to_string(e->start) + "-" +
               std::to_string(e->end);
    // Here the result is a parsed tag; end_local is the offset just past the closing '>', which is
    // 9 for <Card a/>.
    const auto& t = std::get<OpenTag>(r);
    std::string s = "tag " + t.tag.name + (t.tag.self_closing ? "/" : "") +
                    " end=" + std::to_string(t.end_local);
    // Attributes keep their source order, and each one carries its whole name=value span.
    for (const auto& a : t.tag.attributes)
        s += " " + a.name + "=" + describe_value(a.value) + "@" + offsets(a.position);
    return s;
}

// The map covers exactly the string being parsed and reading starts at its first byte, so every
// offset in the result is a plain index into text.
std::string open_tag(const std::string& text) {
    const SourceMap map(text);
    return describe_tag(ovra_parser::tags::try_parse_open_tag(text, 0, 0, map));
}

// T"text", M"raw", X"target", V"path", E"message"|"raw", C{id,pre=..,loc=..}..., each with
// its offsets.
std::string describe_node(const Node& n) {
    // The span suffix is built once here and appended to whichever kind is described below.
    const std::string at = "@" + offsets(n.position());
    switch (n.kind) {
        case Node::Text: return "T\"" + n.as<ovra_ast::TextNode>().value + "\"" + at;
        case Node::MathInline: return "M\"" + n.as<ovra_ast::MathNode>().raw + "\"" + at;
        case Node::CrossRef: return "X\"" + n.as<ovra_ast::CrossRefNode>().target + "\"" + at;
        case Node::Variable: return "V\"" + n.as<ovra_ast::VariableNode>().path + "\"" + at;
        case Node::Error: {
            const auto& e = n.as<ovra_ast::ErrorNode>();
            return "E\"" + e.message + "\"|\"" + e.rawContent + "\"" + at;
        }
        case Node::Citation: {
            std::string s = "C";
            // Each key is wrapped in braces, with its prefix and locator added only when they are
            // set; a citation with no keys prints as a bare C.
            for (const auto& k : n.as<ovra_ast::CitationNode>().keys) {
                s += "{" + k.id;
                if (k.prefix) s += ",pre=" + *k.prefix;
                if (k.locator) s += ",loc=" + *k.locator;
                s += "}";
            }
            return s + at;
        }
        // Any other node kind prints as ? plus its kind name, so an unexpected node shows what it
        // was in the failure message.
        default: return "?" + std::string(n.kind_name());
    }
}

// The text is preceded by base filler bytes, and only the slice after them is processed, with base
// as its starting offset, so node positions are measured against the padded string.
std::vector<std::string> inline_nodes(const std::string& text, std::uint64_t base = 0) {
    const std::string input = std::string(base, '.') + text;
    const SourceMap map(input);
    std::vector<std::string> out;
    for (const Node& n :
         ovra_parser::text::process_text(std::string_view(input).substr(base), base, map))
        out.push_back(describe_node(n));
    return out;
}

}  // namespace

// ---- frontmatter ------------------------------------------------------------------------------

TEST(ConformanceFrontmatter, Boundaries) {
    struct Case {
        const char* name;
        std::string input;
        const char* frontmatter;  // compact JSON with number kinds, or nullptr for none
        // This is where the body begins, which is 0 when no block is recognised; a nonzero value
        // together with a null frontmatter means a block was consumed but produced no value.
        std::uint64_t body_start;
    };
    // Body starts are byte counts; in "---\na: 1\n---x\n---\n" the ---x line does not close, so
    // the block runs up to the last dashes, giving 4+5+5+4 = 18.
    const Case cases[] = {
        {"closing CR line at the end without LF", "---\na: 1\n---\r", "{\"a\":1}", 13},
        {"CR LF opening, LF closing", "---\r\na: 1\n---\nx", "{\"a\":1}", 14},
        {"empty YAML text with CR LF lines", "---\r\n---\r\nx", nullptr, 10},
        {"vertical tab and NEL before the closing dashes", "---\na: 1\n\v\xC2\x85---\nx",
         "{\"a\":1}", 16},
        {"tab after the closing dashes does not close", "---\na: 1\n---\t\nx", nullptr, 0},
        {"text after the closing dashes does not close", "---\na: 1\n---x\n---\n", nullptr, 18},
        {"a document that is only an explicit start is null", "---\n--- \n---\nx", nullptr, 13},
        {"null in capitals is no frontmatter", "---\nNULL\n---\n", nullptr, 13},
        {"a lone scalar that is a number", "---\n0x1f\n---\n", "u31", 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ovra_parser::extract_frontmatter(c.input);
        EXPECT_EQ(r.body_start, c.body_start);
        // The streamed dump only runs when the expectation fails, and that only happens when a
        // value is present, so it never dereferences an empty optional.
        if (c.frontmatter == nullptr) {
            EXPECT_FALSE(r.frontmatter.has_value()) << r.frontmatter->dump();
        } else if (std::string(c.frontmatter).front() == '{') {
            // A failed ASSERT returns from the test, so the remaining cases are skipped.
            ASSERT_TRUE(r.frontmatter.has_value());
            EXPECT_EQ(r.frontmatter->dump(), c.frontmatter);
        } else {
            ASSERT_TRUE(r.frontmatter.has_value());
            EXPECT_EQ(describe_json(*r.frontmatter), c.frontmatter);
        }
    }
}

// Each scalar is read as the value of key v in a one-line mapping; overflowing floats such as
// -1e999 come back as the strings "-.inf" or ".inf", while quoted scalars stay strings.
TEST(ConformanceFrontmatter, PlainScalarTyping) {
    struct Case {
        std::string scalar;
        const char* expected;  // describe_json of the value of key "v"
    };
    const Case cases[] = {
        {"-0b1", "i-1"},
        {"-0o7", "i-7"},
        {"+0x1F", "u31"},
        {"0o", "\"0o\""},
        {"1e+3", "d1000.0"},
        {"1.5E3", "d1500.0"},
        {"-.5", "d-0.5"},
        {"1e3.5", "\"1e3.5\""},
        {"-.nan", "\"-.nan\""},
        {"+.inf", "\".inf\""},
        {"-1e999", "\"-.inf\""},
        {"1" + std::string(400, '0'), "\".inf\""},
        {"9223372036854775808", "u9223372036854775808"},
        {"-9223372036854775808", "i-9223372036854775808"},
        {"tRuE", "true"},
        {"oFf", "false"},
        {"Yes", "true"},
        {"nO", "false"},
        {"\"0x1f\"", "\"0x1f\""},
        {"'null'", "\"null\""},
    };
    for (const auto& c : cases) {
        const std::string text = "v: " + c.scalar;
        SCOPED_TRACE(text);
        const auto r = ovra_parser::frontmatter::read_yaml(text);
        // Parse failures stop the test and print the reader's error text.
        ASSERT_TRUE(r.value.has_value()) << r.error;
        EXPECT_EQ(describe_json(r.value->at("v")), c.expected);
    }
}

// ---- tags and attributes ----------------------------------------------------------------------

TEST(ConformanceTags, Attributes) {
    // Attributes without a value become true. Leading zeros and -00 give unsigned integers (u12,
    // u0), and an integer below the signed 64-bit range becomes a double. Non-breaking and
    // ideographic spaces around {{ }} content are accepted.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<Card a/>", "tag Card/ end=9 a=true@6-7"},
        {"<Card _>", "tag Card end=8 _=true@6-7"},
        {"<Card a='x'/>", "tag Card/ end=13 a=\"x\"@6-11"},
        {"<Card a={$x}b>", "tag Card end=14 a=$x@8-12@6-12 b=true@12-13"},
        {"<Card a={{[]}}b={1}>", "tag Card end=20 a=array[]@6-14 b=u1@14-19"},
        {"<C n={1e5}>", "tag C end=11 n=d100000.0@3-10"},
        {"<C n={-1.5e-3}>", "tag C end=15 n=d-0.0015@3-14"},
        {"<C n={1.e1}>", "tag C end=12 n=d10.0@3-11"},
        {"<C n={00012}>", "tag C end=13 n=u12@3-12"},
        {"<C n={-00}>", "tag C end=11 n=u0@3-10"},
        {"<C n={-9223372036854775809}>", "tag C end=28 n=d-9.223372036854776e+18@3-27"},
        {"<C n={-1e-400}>", "tag C end=15 n=d-0.0@3-14"},
        {"<C d={{ [1] }}>", "tag C end=15 d=array[1]@3-14"},
        {"<C d={{\xC2\xA0[1]\xE3\x80\x80}}>", "tag C end=18 d=array[1]@3-17"},
        {"<C d={{\"a\": {\"b\": {}}}}>", "tag C end=24 d=object{\"a\":{\"b\":{}}}@3-23"},
        {"<C v={$a.b_c._1}>", "tag C end=17 v=$a.b_c._1@5-16@3-16"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(open_tag(input), expected) << input;
}

// The blamed span depends on the error: bad name characters blame the whole tag from 0, bad values
// blame from the attribute name, and variable or JSON errors blame from the opening brace at
// offset 5 of <C v={ or <C d={.
TEST(ConformanceTags, ErrorsWithRawAndSpan) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<Card\r\n\ta\f=\"1\">",
         "error Invalid attribute name character '=' | <Card\r\n\ta\f=\"1\"> | 0-15"},
        {"<C d={{\"a\": 1} }}>",
         "error Malformed JSON in attribute: \"a\": 1} | {{\"a\": 1} }} | 5-17"},
        {"<Card a=>", "error Invalid attribute value after '=' for 'a' | a=> | 6-9"},
        {"<Card a=/>", "error Invalid attribute value after '=' for 'a' | a=/> | 6-10"},
        {"<Card a-=1>", "error Invalid attribute value after '=' for 'a-' | a-=1> | 6-11"},
        {"<Card a='x'/ >", "error Invalid attribute name character '/' | <Card a='x'/ > | 0-14"},
        {"<Card -a>", "error Invalid attribute name character '-' | <Card -a> | 0-9"},
        {"<Card \xE2\x82\xAC=1>",
         "error Invalid attribute name character '\xE2\x82\xAC' | <Card \xE2\x82\xAC=1> | 0-12"},
        {"<Card t='\\'>", "error Unclosed string attribute | t='\\'> | 6-12"},
        {"<Card t=\"a'>", "error Unclosed string attribute | t=\"a'> | 6-12"},
        {"<C n={ 12 34 }>", "error Invalid primitive value: 12 34 | n={ 12 34 }> | 3-15"},
        {"<C n={--1}>", "error Invalid primitive value: --1 | n={--1}> | 3-11"},
        {"<C n={TRUE}>", "error Invalid primitive value: TRUE | n={TRUE}> | 3-12"},
        {"<C n={Null}>", "error Invalid primitive value: Null | n={Null}> | 3-12"},
        {"<C n={1,5}>", "error Invalid primitive value: 1,5 | n={1,5}> | 3-11"},
        {"<C n={e5}>", "error Invalid primitive value: e5 | n={e5}> | 3-10"},
        {"<C n={1e5.0}>", "error Invalid primitive value: 1e5.0 | n={1e5.0}> | 3-13"},
        {"<C n={+inf}>", "error Non-finite float value: +inf | n={+inf}> | 3-12"},
        {"<C n={-nan}>", "error Non-finite float value: -nan | n={-nan}> | 3-12"},
        {"<C n={INFINITY}>", "error Non-finite float value: INFINITY | n={INFINITY}> | 3-16"},
        {"<C v={$a b}>", "error Invalid variable path: a b | {$a b} | 5-11"},
        {"<C v={$a\n}>", "error Invalid variable path: a\n | {$a\n} | 5-10"},
        {"<C v={$a-b} x", "error Invalid variable path: a-b | {$a-b} | 5-11"},
        {"<C v={$\n", "error Unclosed variable attribute | {$\n | 5-8"},
        {"<C d={{\"a\":1,}}>", "error Malformed JSON in attribute: \"a\":1, | {{\"a\":1,}} | 5-15"},
        {"<C d={{1 2}}>", "error Malformed JSON in attribute: 1 2 | {{1 2}} | 5-12"},
        {"<C d={{ x }} y", "error Malformed JSON in attribute: x | {{ x }} | 5-12"},
        {"<C d={{true}}>",
         "error JSON attribute must be an object or array, got: true | {{true}} | 5-13"},
        {"<C d={{-0}}>",
         "error JSON attribute must be an object or array, got: -0.0 | {{-0}} | 5-11"},
        {"<C d={{1e2}}>",
         "error JSON attribute must be an object or array, got: 100.0 | {{1e2}} | 5-12"},
        {"<C d={{1e21}}>",
         "error JSON attribute must be an object or array, got: 1e21 | {{1e21}} | 5-13"},
        {"<C d={{\"\\u00e9\\u0001/\"}}>",
         "error JSON attribute must be an object or array, got: \"\xC3\xA9\\u0001/\" | "
         "{{\"\\u00e9\\u0001/\"}} | 5-24"},
        {"<C d={{\"\\ud800\"}}>",
         "error Malformed JSON in attribute: \"\\ud800\" | {{\"\\ud800\"}} | 5-17"},
        {"<C d={{ {\"a\":1} ", "error Unclosed JSON attribute '{{...}}' | {{ {\"a\":1}  | 5-16"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(open_tag(input), expected) << input;
}

// Paths accepted here are dot-separated runs of ASCII letters, digits and underscores, while empty
// segments, a leading $, tabs, hyphens and non-ASCII letters are rejected.
TEST(ConformanceTags, VariablePathRule) {
    for (const char* ok : {"_._", "a._1", "Z", "abc_DEF_123.x"})
        EXPECT_TRUE(ovra_parser::is_valid_variable_path(ok)) << ok;
    for (const char* bad : {"a\tb", "a.b.", "..", ".", "a.-", "$a", "a.\xC3\xA9"})
        EXPECT_FALSE(ovra_parser::is_valid_variable_path(bad)) << bad;
}

// ---- inline text ------------------------------------------------------------------------------

TEST(ConformanceInline, NodesAndPositions) {
    struct Case {
        std::string input;
        std::vector<std::string> expected;
    };
    // An unmatched $ stays text, as in $x$y$ giving math 0-3 then text "y$". Within a citation,
    // keys are split at ';', text before @ becomes the prefix, and text after a key's first comma
    // becomes the locator.
    const std::vector<Case> cases = {
        // math
        {"$x$y$", {"M\"x\"@0-3", "T\"y$\"@3-5"}},
        {"${x}$", {"M\"{x}\"@0-5"}},
        {"{$x}$y$", {"V\"x\"@0-4", "M\"y\"@4-7"}},
        {"\\$$x$", {"T\"$\"@0-2", "M\"x\"@2-5"}},
        {"$x\\$ y$", {"M\"x\\\"@0-4", "T\" y$\"@4-7"}},
        {"a{$b$c$", {"T\"a{$b\"@0-4", "M\"c\"@4-7"}},
        // citations
        {"[@a](b", {"T\"[@a](b\"@0-6"}},
        {"[ @a ]", {"C{a}@0-6"}},
        {"[@ a]", {"C{a}@0-5"}},
        {"[@a, ]", {"C{a}@0-6"}},
        {"[@a,b; @c, d, e]", {"C{a,loc=b}{c,loc=d, e}@0-16"}},
        {"[-@a]", {"C{a,pre=-}@0-5"}},
        {"[;@a]", {"C{a}@0-5"}},
        {"[@;a]", {"C@0-5"}},
        {"[x@]", {"C@0-4"}},
        {"[@a]]", {"C{a}@0-4", "T\"]\"@4-5"}},
        {"[a [@b]", {"C{b,pre=a [}@0-7"}},
        {"[@a\\]", {"C{a\\}@0-5"}},
        {"[@\xC2\xA0"
         "a\xC2\xA0, p\xE3\x80\x80]",
         {"C{a,loc=p}@0-14"}},
        {"x [@a]\ny", {"T\"x \"@0-2", "C{a}@2-6", "T\"\ny\"@6-8"}},
        // cross-references and variables
        {"{@a:b.c-d_e}", {"X\"a:b.c-d_e\"@0-12"}},
        {"{@a/b}", {"E\"Invalid cross-reference target: a/b\"|\"{@a/b}\"@0-6"}},
        {"{@{@a}", {"E\"Invalid cross-reference target: {@a\"|\"{@{@a}\"@0-6"}},
        {"{@a}{@b}", {"X\"a\"@0-4", "X\"b\"@4-8"}},
        {"{@", {"T\"{@\"@0-2"}},
        {"{$$x$}", {"E\"Invalid variable path: $x$\"|\"{$$x$}\"@0-6"}},
        {"{$a-b}", {"E\"Invalid variable path: a-b\"|\"{$a-b}\"@0-6"}},
        {"{$a\n}", {"E\"Invalid variable path: a\n\"|\"{$a\n}\"@0-5"}},
        // escapes
        {"\\[@", {"T\"[@\"@0-3"}},
        {"\\[", {"T\"\\[\"@0-2"}},
        {"\\}}}", {"T\"}}\"@0-3", "T\"}\"@3-4"}},
        {"\\{{$x}", {"T\"{{\"@0-3", "T\"$x}\"@3-6"}},
        {"\\\\\\$", {"T\"\\\"@0-2", "T\"$\"@2-4"}},
        {"\\{$}", {"T\"{$}\"@0-4"}},
        {"\\{$a}}", {"T\"{$a}\"@0-5", "T\"}\"@5-6"}},
        {"a\\{@b}", {"T\"a\"@0-1", "T\"{@\"@1-4", "T\"b}\"@4-6"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inline_nodes(c.input), c.expected) << "input: " << c.input;
}

TEST(ConformanceInline, LinesAndColumnsFromTheWholeInput) {
    // A two-byte character before a node on the same line shifts its column by two.
    const std::string input = "---\n\xC3\xA9 {@r}\n$x$";
    // The map covers the whole input, frontmatter lines included, so lines and columns count from
    // the file's first byte rather than from the text slice.
    const SourceMap map(input);
    // Only the text after the four-byte "---\n" is processed, with base 4, which yields text,
    // cross-reference, newline text and math nodes in that order.
    const auto nodes = ovra_parser::text::process_text(std::string_view(input).substr(4), 4, map);
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[1].position().start, (ovra_ast::Point{2, 4, 7}));
    EXPECT_EQ(nodes[1].position().end, (ovra_ast::Point{2, 8, 11}));
    EXPECT_EQ(nodes[2].position().start, (ovra_ast::Point{2, 8, 11}));
    EXPECT_EQ(nodes[2].position().end, (ovra_ast::Point{3, 1, 12}));
    EXPECT_EQ(nodes[3].position().start, (ovra_ast::Point{3, 1, 12}));
    EXPECT_EQ(nodes[3].position().end, (ovra_ast::Point{3, 4, 15}));
}
