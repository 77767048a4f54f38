// Opening and closing tags, attribute values and their error texts and spans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "attributes.hpp"
#include "source_map.hpp"
#include "tags.hpp"

#include "timing.hpp"

using ovra_ast::AttributeNode;
using ovra_ast::Json;
using ovra_parser::SourceMap;
using namespace ovra_parser::tags;

namespace {

// Numbers keep their JSON kind in the description: u (unsigned), i (signed), d (double).
std::string describe_value(const ovra_ast::AttributeValue& v) {
    // Checks the value kinds in a fixed order: null, bool, number, string, array, object. The
    // first accessor that returns non-null decides the text, so the variable branch at the end is
    // reached only after all six return null.
    if (v.is_null()) return "null";
    if (const bool* b = v.as_bool()) return *b ? "true" : "false";
    if (const Json* n = v.as_number()) {
        // Unsigned is tested before signed, so a value that counts as both gets the u prefix. For
        // example, {42} prints as u42, {-7} as i-7, and 1.5 falls through to d1.5.
        if (n->is_number_unsigned()) return "u" + n->dump();
        if (n->is_number_integer()) return "i" + n->dump();
        return "d" + n->dump();
    }
    // Strings are printed as JSON so quotes and backslashes stay visible: the value it's prints as
    // "it's", and a single backslash prints as "\\".
    if (const std::string* s = v.as_string()) return Json(*s).dump();
    if (const Json* a = v.as_array()) return "array" + a->dump();
    if (const Json* o = v.as_object()) return "object" + o->dump();
    // A variable prints its path and its own span, and describe_attr then adds the attribute's
    // span. So v={$user.name} at offset 6 reads $user.name@8-20@6-20: the variable starts at its
    // brace and the attribute at its name.
    const ovra_ast::VariableNode* var = v.as_variable();
    return "$" + var->path + "@" + std::to_string(var->position.start.offset) + "-" +
           std::to_string(var->position.end.offset);
}

// Only byte offsets are printed, not line and column, so these strings are independent of the
// SourceMap contents.
std::string describe_attr(const AttributeNode& a) {
    return a.name + "=" + describe_value(a.value) + "@" + std::to_string(a.position.start.offset) +
           "-" + std::to_string(a.position.end.offset);
}

// "none", "error <message> | <raw> | start-end", or "tag <Name>[/] end=<local> <attrs>".
std::string describe(const OpenTagResult& r) {
    // An empty result means no opening tag starts at the given position; that is different from an
    // error, which means a tag started but could not be read.
    if (std::holds_alternative<std::monostate>(r)) return "none";
    // The error's start and end are the offsets passed back by the parser, so they include the
    // base offset given to try_parse_open_tag.
    if (const auto* e = std::get_if<TagError>(&r))
        return "error " + e->message + " | " + e->raw + " | " + std::to_string(e->start) + "-" +
               std::to_string(e->end);
    // end_local is counted from the start of the slice the caller passed, unlike the absolute
    // offsets in the attribute spans.
    const auto& t = std::get<OpenTag>(r);
    std::string s = "tag " + t.tag.name + (t.tag.self_closing ? "/" : "") +
                    " end=" + std::to_string(t.end_local);
    // Attributes are listed in source order with duplicates kept, so a='x' a='y' shows both.
    for (const auto& a : t.tag.attributes) s += " " + describe_attr(a);
    return s;
}

// A fresh SourceMap is built per call and the base offset is 0, so local and absolute offsets
// coincide in every expectation that uses this helper.
std::string parse_at(const std::string& text, std::size_t pos = 0) {
    SourceMap map(text);
    return describe(try_parse_open_tag(text, pos, 0, map));
}

struct Case {
    std::string input;
    std::string expected;
};

// Every case is read from position 0; the input is streamed into the failure message so a mismatch
// names its case.
void run_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(parse_at(c.input), c.expected) << "input: " << c.input;
}

// Times `work(n)` and `work(10 n)`: a linear reader takes about ten times as long; quadratic
// would be a hundred.
void expect_linear(std::size_t n, const std::function<void(std::size_t)>& work) {
    // EXPECT_TRUE rather than ASSERT lets a slow run record a failure and still run the remaining
    // timing blocks.
    EXPECT_TRUE(timing::linear_in_size(n, work));
}

}  // namespace

// A tag name must start with an uppercase letter and may hold letters, digits and underscores. A
// lowercase start, a space or underscore after '<', or text before the '<' gives "none", not an
// error. Space, tab, form feed, CR and LF may separate the name from the closing '>' or '/>'.
TEST(OpenTag, NamesAndEnds) {
    run_cases({
        {"<Card>", "tag Card end=6"},
        {"<Card/>", "tag Card/ end=7"},
        {"<Card />", "tag Card/ end=8"},
        {"<My_Card2>", "tag My_Card2 end=10"},
        {"<X>rest", "tag X end=3"},
        {"<Card\n>", "tag Card end=7"},
        {"<Card\t\f\r\n/>", "tag Card/ end=11"},
        {"<card>", "none"},
        {"< Card>", "none"},
        {"<_X>", "none"},
        {"<", "none"},
        {"", "none"},
        {"x<Card>", "none"},
    });
    // Reading starts at the given index; offsets count from the text start.
    EXPECT_EQ(parse_at("ab <Card/>", 3), "tag Card/ end=10");
    // A position equal to the text length, or past it, yields "none" rather than an error or an
    // out-of-range read.
    EXPECT_EQ(parse_at("<Card>", 6), "none");
    EXPECT_EQ(parse_at("<Card>", 99), "none");
}

// A bare name becomes true, and its span covers the name only, e.g. open at 6-10. Attributes need
// no separating blank: in a='x'b='y' the second attribute starts at 11, right after the first
// ends. Names may contain '-' and start with '_', while a tag name may not.
TEST(OpenTag, AttributesAndFlags) {
    run_cases({
        {"<Card open>", "tag Card end=11 open=true@6-10"},
        {"<Card open/>", "tag Card/ end=12 open=true@6-10"},
        {"<Card a='x' a='y'>", "tag Card end=18 a=\"x\"@6-11 a=\"y\"@12-17"},
        {"<Card a='x'b='y'>", "tag Card end=17 a=\"x\"@6-11 b=\"y\"@11-16"},
        {"<Card data-id='1' _x aria-label2=\"z\">",
         "tag Card end=37 data-id=\"1\"@6-17 _x=true@18-20 aria-label2=\"z\"@21-36"},
        {"<Card\n  a='x'\n  b\n>", "tag Card end=19 a=\"x\"@8-13 b=true@16-17"},
        {"<Card v={$user.name} n={42}/>", "tag Card/ end=29 v=$user.name@8-20@6-20 n=u42@21-27"},
    });
}

// Inside quotes only a backslash before the same quote character or before another backslash is
// consumed. Any other backslash, such as one before n or before the other quote kind, is kept as
// written. Line feeds are allowed, and an empty pair of quotes gives an empty string.
TEST(OpenTag, QuotedValues) {
    run_cases({
        {R"(<C t='it\'s'>)", R"(tag C end=13 t="it's"@3-12)"},
        {R"(<C t='a\\b'>)", R"(tag C end=12 t="a\\b"@3-11)"},
        {R"(<C t='a\nb'>)", R"(tag C end=12 t="a\\nb"@3-11)"},
        {R"(<C t="a\"b">)", R"(tag C end=12 t="a\"b"@3-11)"},
        {R"(<C t="a\'b">)", R"(tag C end=12 t="a\\'b"@3-11)"},
        {R"(<C t='a\"b'>)", R"(tag C end=12 t="a\\\"b"@3-11)"},
        {"<C t='a\"b'>", R"(tag C end=11 t="a\"b"@3-10)"},
        {"<C t=\"l1\nl2\">", R"(tag C end=13 t="l1\nl2"@3-12)"},
        {"<C t='\xC3\xA9\\\xC3\xA9'>", "tag C end=13 t=\"\xC3\xA9\\\\\xC3\xA9\"@3-12"},
        {R"(<C t=''>)", R"(tag C end=8 t=""@3-7)"},
        {R"(<C t='\\'>)", R"(tag C end=10 t="\\"@3-9)"},
    });
}

// A leading '+' is accepted, and -0 becomes unsigned 0. A fraction or exponent makes a double, and
// 1e-400 underflows to 0.0. A value just past the signed 64-bit maximum becomes a double, not
// unsigned. Blanks inside the braces, including the two multi-byte sequences around 7, are
// skipped.
TEST(OpenTag, PrimitiveValues) {
    run_cases({
        {"<C n={42}>", "tag C end=10 n=u42@3-9"},
        {"<C n={-7}>", "tag C end=10 n=i-7@3-9"},
        {"<C n={+3}>", "tag C end=10 n=u3@3-9"},
        {"<C n={-0}>", "tag C end=10 n=u0@3-9"},
        {"<C n={1.5}>", "tag C end=11 n=d1.5@3-10"},
        {"<C n={2e3}>", "tag C end=11 n=d2000.0@3-10"},
        {"<C n={.5}>", "tag C end=10 n=d0.5@3-9"},
        {"<C n={1.}>", "tag C end=10 n=d1.0@3-9"},
        {"<C n={1.E+2}>", "tag C end=13 n=d100.0@3-12"},
        {"<C n={1e-400}>", "tag C end=14 n=d0.0@3-13"},
        {"<C n={9223372036854775807}>", "tag C end=27 n=u9223372036854775807@3-26"},
        {"<C n={-9223372036854775808}>", "tag C end=28 n=i-9223372036854775808@3-27"},
        {"<C n={9223372036854775808}>", "tag C end=27 n=d9.223372036854776e+18@3-26"},
        {"<C n={ true }>", "tag C end=14 n=true@3-13"},
        {"<C n={false}>", "tag C end=13 n=false@3-12"},
        {"<C n={null}>", "tag C end=12 n=null@3-11"},
        {"<C n={\n7\t}>", "tag C end=11 n=u7@3-10"},
        {"<C n={\xC2\xA0"
         "7\xE3\x80\x80}>",
         "tag C end=14 n=u7@3-13"},
    });
}

// Text between {{ and }} is read as JSON. A }} inside a JSON string, even after an escaped quote,
// does not end the value. With duplicate keys the last one wins, so "b": 3 survives. 2^64 becomes
// a double, and -0 in JSON prints as -0.0, unlike the primitive {-0}, which gives u0.
TEST(OpenTag, JsonValues) {
    run_cases({
        {R"(<C d={{"k": 1}}>)", R"(tag C end=16 d=object{"k":1}@3-15)"},
        {R"(<C d={{{"k": 1}}}>)", R"(tag C end=18 d=object{"k":1}@3-17)"},
        {R"(<C d={{[1, "a", null]}}>)", R"(tag C end=24 d=array[1,"a",null]@3-23)"},
        {R"(<C d={{}}>)", "tag C end=10 d=object{}@3-9"},
        {R"(<C d={{ }}>)", "tag C end=11 d=object{}@3-10"},
        {R"(<C d={{"a": "}}"}}>)", R"(tag C end=19 d=object{"a":"}}"}@3-18)"},
        {R"(<C d={{"a": "x\"}}"}}>)", R"(tag C end=22 d=object{"a":"x\"}}"}@3-21)"},
        {R"(<C d={{"k": {"x": 1}}}>)", R"(tag C end=23 d=object{"k":{"x":1}}@3-22)"},
        {R"(<C d={{"b": 1, "a": 2, "b": 3}}>)", R"(tag C end=32 d=object{"a":2,"b":3}@3-31)"},
        {R"(<C d={{[1e308, -1, 18446744073709551616]}}>)",
         R"(tag C end=43 d=array[1e+308,-1,1.8446744073709552e+19]@3-42)"},
        {R"(<C d={{[-0, 0, -0.0]}}>)", R"(tag C end=23 d=array[-0.0,0,-0.0]@3-22)"},
    });
    // Keys come out in ascending byte order, non-ASCII after ASCII.
    SourceMap map("");
    // Three keys: one multi-byte, lowercase z and uppercase A, in an order that is neither sorted
    // nor reversed.
    const std::string t = "<C d={{\"\xC3\xA9\": 1, \"z\": 2, \"A\": 3}}>";
    auto r = try_parse_open_tag(t, 0, 0, SourceMap(t));
    // ASSERT stops the test here so the get and the object lookup below never touch a result of
    // the wrong kind.
    ASSERT_TRUE(std::holds_alternative<OpenTag>(r));
    const Json* o = std::get<OpenTag>(r).tag.attributes.at(0).value.as_object();
    ASSERT_NE(o, nullptr);
    std::vector<std::string> keys;
    // Iteration order is the stored key order, which the expectation pins to ascending bytes: 'A'
    // before 'z' before any byte of 0x80 or above.
    for (auto it = o->begin(); it != o->end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "z", "\xC3\xA9"}));
}

// Every message with its exact raw text and span. The end of the text is the end of the
// caller's slice, so trailing text after the tag belongs to errors that reach "the end".
TEST(OpenTag, ErrorsWithRawAndSpan) {
    // End-of-input and bad-name errors span from the tag's '<' to the text's end. Errors in a
    // quoted or primitive value start at the attribute name, while variable and JSON errors start
    // at the value's opening brace. Primitive messages quote the trimmed inner text, which may be
    // empty. In the last case }}} closes the JSON early, and the extra '}' is then read as a name
    // character.
    run_cases({
        {"<Card", "error Unexpected end of input in tag | <Card | 0-5"},
        {"<Card a='x' ", "error Unexpected end of input in tag | <Card a='x'  | 0-12"},
        {"<Card open", "error Unexpected end of input in tag | <Card open | 0-10"},
        {"<Card-x> tail", "error Invalid attribute name character '-' | <Card-x> tail | 0-13"},
        {"<Card / >", "error Invalid attribute name character '/' | <Card / > | 0-9"},
        {"<Card /", "error Invalid attribute name character '/' | <Card / | 0-7"},
        {"<Card \xC3\xA9>",
         "error Invalid attribute name character '\xC3\xA9' | <Card \xC3\xA9> | 0-9"},
        {"<Card a = 'x'>", "error Invalid attribute name character '=' | <Card a = 'x'> | 0-14"},
        {"<Card 1a>", "error Invalid attribute name character '1' | <Card 1a> | 0-9"},
        {"<Card \v>", "error Invalid attribute name character '\v' | <Card \v> | 0-8"},
        {"<Card a=", "error Unexpected end of input after '=' | <Card a= | 0-8"},
        {"<Card x t='x\nmore", "error Unclosed string attribute | t='x\nmore | 8-17"},
        {"<Card t='x\\'", "error Unclosed string attribute | t='x\\' | 6-12"},
        {"<Card a=1>\nnext", "error Invalid attribute value after '=' for 'a' | a=1>\nnext | 6-15"},
        {"<Card a= 'x'>", "error Invalid attribute value after '=' for 'a' | a= 'x'> | 6-13"},
        {"<Card n={42>", "error Unclosed primitive attribute | n={42> | 6-12"},
        {"<Card n={", "error Unclosed primitive attribute | n={ | 6-9"},
        {"<Card n={True}> rest", "error Invalid primitive value: True | n={True}> rest | 6-20"},
        {"<Card n={}>", "error Invalid primitive value:  | n={}> | 6-11"},
        {"<Card n={ 1_000 }>", "error Invalid primitive value: 1_000 | n={ 1_000 }> | 6-18"},
        {"<Card n={0x10}>", "error Invalid primitive value: 0x10 | n={0x10}> | 6-15"},
        {"<Card n={+}>", "error Invalid primitive value: + | n={+}> | 6-12"},
        {"<Card n={1e}>", "error Invalid primitive value: 1e | n={1e}> | 6-13"},
        {"<Card n={.}>", "error Invalid primitive value: . | n={.}> | 6-12"},
        {"<Card n={ inf }>", "error Non-finite float value: inf | n={ inf }> | 6-16"},
        {"<Card n={-Infinity}>", "error Non-finite float value: -Infinity | n={-Infinity}> | 6-20"},
        {"<Card n={NaN}>", "error Non-finite float value: NaN | n={NaN}> | 6-14"},
        {"<Card n={1e999}>", "error Non-finite float value: 1e999 | n={1e999}> | 6-16"},
        {"<Card n={-12345678901234567890e300}>",
         "error Non-finite float value: -12345678901234567890e300 | "
         "n={-12345678901234567890e300}> | 6-36"},
        {"<Card v={$a>", "error Unclosed variable attribute | {$a> | 8-12"},
        {"<Card v={$user..name} x>",
         "error Invalid variable path: user..name | {$user..name} | 8-21"},
        {"<Card v={$ x}>", "error Invalid variable path:  x | {$ x} | 8-13"},
        {"<Card v={$}>", "error Invalid variable path:  | {$} | 8-11"},
        {"<Card d={{[1]}>", "error Unclosed JSON attribute '{{...}}' | {{[1]}> | 8-15"},
        {"<Card d={{\"}}", "error Unclosed JSON attribute '{{...}}' | {{\"}} | 8-13"},
        {"<Card d={{[1,}}>", "error Malformed JSON in attribute: [1, | {{[1,}} | 8-15"},
        {"<Card d={{ a b }}>", "error Malformed JSON in attribute: a b | {{ a b }} | 8-17"},
        {"<Card d={{[1] x}}>", "error Malformed JSON in attribute: [1] x | {{[1] x}} | 8-17"},
        {"<Card d={{[1e999]}}>", "error Malformed JSON in attribute: [1e999] | {{[1e999]}} | 8-19"},
        {"<Card d={{[01]}}>", "error Malformed JSON in attribute: [01] | {{[01]}} | 8-16"},
        {"<Card d={{\xEF\xBB\xBF[1]}}>",
         "error Malformed JSON in attribute: \xEF\xBB\xBF[1] | {{\xEF\xBB\xBF[1]}} | 8-18"},
        {"<Card d={{\"x\"}}>",
         "error JSON attribute must be an object or array, got: \"x\" | {{\"x\"}} | 8-15"},
        {"<Card d={{ 1.5 }}>",
         "error JSON attribute must be an object or array, got: 1.5 | {{ 1.5 }} | 8-17"},
        {"<Card d={{null}}>",
         "error JSON attribute must be an object or array, got: null | {{null}} | 8-16"},
        {"<Card d={{\"a\":1}}}>",
         "error Invalid attribute name character '}' | "
         "<Card d={{\"a\":1}}}> | 0-19"},
    });
}

TEST(OpenTag, AbsoluteOffsetsAndPositions) {
    // The tag is read inside a slice that starts at offset 100 of a larger input.
    const std::string input = std::string(96, 'x') + "ab\n\n<Card\n  t='x'\n  v={$a.b}>tail";
    const std::string_view slice = std::string_view(input).substr(100);
    const SourceMap map(input);
    // The base offset 100 is added to every local offset, while the map covers the whole input, so
    // lines and columns count from the full text.
    auto r = try_parse_open_tag(slice, 0, 100, map);
    ASSERT_TRUE(std::holds_alternative<OpenTag>(r)) << describe(r);
    const auto& t = std::get<OpenTag>(r);
    // The tag's start and end are absolute (100 and 125), but end_local stays relative to the
    // slice: 125 - 100 = 25.
    EXPECT_EQ(t.tag.start, 100u);
    EXPECT_EQ(t.end_local, 25u);
    EXPECT_EQ(t.tag.end, 125u);
    ASSERT_EQ(t.tag.attributes.size(), 2u);
    const auto& a = t.tag.attributes[0].position;
    EXPECT_EQ(a.start, (ovra_ast::Point{4, 3, 108}));
    EXPECT_EQ(a.end, (ovra_ast::Point{4, 8, 113}));
    const auto& var = *t.tag.attributes[1].value.as_variable();
    // The variable span begins at its '{' (118, column 5), not at v (116), and ends just past the
    // closing brace at 124.
    EXPECT_EQ(var.position.start, (ovra_ast::Point{5, 5, 118}));
    EXPECT_EQ(var.position.end, (ovra_ast::Point{5, 11, 124}));
    EXPECT_EQ(t.tag.attributes[1].position.start, (ovra_ast::Point{5, 3, 116}));

    // Cutting the slice to 12 bytes drops everything after t='x, so the slice end counts as the
    // text end. The string is unclosed, and the error is t='x spanning absolute 108-112.
    auto e = try_parse_open_tag(std::string_view(input).substr(100, 12), 0, 100, map);
    ASSERT_TRUE(std::holds_alternative<TagError>(e));
    EXPECT_EQ(std::get<TagError>(e).raw, "t='x");
    EXPECT_EQ(std::get<TagError>(e).start, 108u);
    EXPECT_EQ(std::get<TagError>(e).end, 112u);
}

// A closing tag takes the same name rule as an opening one. Only space, tab, CR and LF may come
// before '>': no attributes, no slash, no vertical tab. pos must point exactly at the '<'.
// end_local counts from the text start, so "x </My_2>" read at 2 ends at 9.
TEST(CloseTag, Forms) {
    struct C {
        std::string input;
        std::size_t pos;
        std::optional<std::pair<std::string, std::size_t>> expected;
    };
    const std::vector<C> cases = {
        {"</Card>", 0, std::make_pair("Card", 7)},
        {"</Card >", 0, std::make_pair("Card", 8)},
        {"</Card\n>", 0, std::make_pair("Card", 8)},
        {"</Card\r\n\t >x", 0, std::make_pair("Card", 11)},
        {"x </My_2>", 2, std::make_pair("My_2", 9)},
        {"</X>", 0, std::make_pair("X", 4)},
        {"</Card x>", 0, std::nullopt},
        {"</card>", 0, std::nullopt},
        {"</Card", 0, std::nullopt},
        {"</Card ", 0, std::nullopt},
        {"</Card/>", 0, std::nullopt},
        {"</Card\v>", 0, std::nullopt},
        {"</", 0, std::nullopt},
        {"</X", 0, std::nullopt},
        {"<Card>", 0, std::nullopt},
        {"</Card>", 1, std::nullopt},
        {"</Card>", 7, std::nullopt},
        {"</Card>", 50, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = try_parse_close_tag(c.input, c.pos);
        // Cases with no expected pair must yield no tag; the rest are checked for both name and
        // end position.
        if (!c.expected) {
            EXPECT_FALSE(r.has_value()) << c.input;
            continue;
        }
        // ASSERT ends the test at the first missing tag, since the dereferences below would be
        // invalid.
        ASSERT_TRUE(r.has_value()) << c.input;
        EXPECT_EQ(r->name, c.expected->first) << c.input;
        EXPECT_EQ(r->end_local, c.expected->second) << c.input;
    }
}

// A path is dot-separated segments, each starting with an ASCII letter or underscore. There are no
// empty segments, no digit-led segments such as a.1, no blanks or line feeds, and no non-ASCII
// bytes.
TEST(VariablePath, Rule) {
    for (const char* ok : {"a", "a.b_2.C", "_x", "_", "A9._._1"})
        EXPECT_TRUE(ovra_parser::is_valid_variable_path(ok)) << ok;
    for (const char* bad :
         {"", "1a", "a-b", "a.", ".a", "a..b", " a", "a ", "a b", "\xC3\xA9", "a.1", "a\n"})
        EXPECT_FALSE(ovra_parser::is_valid_variable_path(bad)) << bad;
}

// nested(d) builds d '[' followed by d ']', one array per level.
TEST(JsonText, DepthLimit) {
    auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    Json v;
    // parse_json_text reports success as a bool and writes into v. 128 levels pass and 129 fail,
    // and an enclosing object counts as a level: object plus 127 arrays passes, object plus 128
    // fails.
    EXPECT_TRUE(ovra_parser::attributes::parse_json_text(nested(128), v));
    EXPECT_EQ(ovra_ast::json_depth(v), 128u);
    EXPECT_FALSE(ovra_parser::attributes::parse_json_text(nested(129), v));
    EXPECT_TRUE(ovra_parser::attributes::parse_json_text("{\"a\":" + nested(127) + "}", v));
    EXPECT_FALSE(ovra_parser::attributes::parse_json_text("{\"a\":" + nested(128) + "}", v));

    // The accepted case ends at 7 + 256 + 3 = 266, and its attribute spans 3-265. The rejected
    // case has a 258-byte body, so its error runs from the '{{' at 5 to 5 + 2 + 258 + 2 = 267.
    run_cases({
        {"<C d={{" + nested(128) + "}}>", "tag C end=" + std::to_string(256 + 10) + " d=array" +
                                              nested(128) + "@3-" + std::to_string(256 + 9)},
        {"<C d={{" + nested(129) + "}}>", "error Malformed JSON in attribute: " + nested(129) +
                                              " | {{" + nested(129) + "}} | 5-" +
                                              std::to_string(258 + 9)},
    });
}

// Input nested 100,000 deep in every value form: read without deep recursion, each as one
// value or one error.
TEST(OpenTag, DeepNestingIsSafe) {
    // Each case is far past the depth limit of 128. Every one must still give a single error with
    // the expected prefix.
    const std::size_t deep = 100000;
    const std::string open(deep, '['), close(deep, ']');
    const std::string braces(deep, '{'), unbraces(deep, '}');
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<C d={{" + open + close + "}}>", "Malformed JSON in attribute: "},
        {"<C d={{" + open + "}}>", "Malformed JSON in attribute: "},
        {"<C d={{\"k\":" + braces + unbraces + "}}>", "Malformed JSON in attribute: "},
        {"<C d={{" + braces + "}}>", "Unclosed JSON attribute '{{...}}'"},
        {"<C n={ " + braces + unbraces + ">", "Invalid primitive value: "},
        {"<C n={" + braces + unbraces + ">", "Unclosed JSON attribute '{{...}}'"},
        {"<C t='" + braces + "'" + std::string(deep, '<') + ">",
         "Invalid attribute name character '<'"},
    };
    // Only the message prefix is compared, because the quoted value is as long as the input; the
    // failure output is cut to 120 bytes for the same reason.
    for (const auto& [input, prefix] : cases) {
        const std::string d = parse_at(input);
        EXPECT_EQ(d.rfind("error " + prefix, 0), 0u) << d.substr(0, 120);
    }
}

TEST(OpenTagTiming, LinearTime) {
    // Many attributes in one tag.
    expect_linear(20000, [](std::size_t n) {
        std::string t = "<C";
        // k % 10 reuses the names a0 to a9, so every attribute is kept as a duplicate and the tag
        // grows with n. Each value also holds an escaped quote.
        for (std::size_t k = 0; k < n; ++k) t += " a" + std::to_string(k % 10) + "='v\\'x'";
        t += ">";
        ASSERT_EQ(parse_at(t).rfind("tag C", 0), 0u);
    });
    // One long quoted value full of escapes, and one long JSON value full of strings.
    expect_linear(100000, [](std::size_t n) {
        std::string t = "<C t='";
        // Each repeat holds an escaped quote, an escaped backslash, a backslash before n and a
        // bare double quote, so every byte of the value passes through escape handling.
        for (std::size_t k = 0; k < n; ++k) t += "\\'\\\\\\n\"";
        t += "' d={{[";
        // Each JSON string holds }}, an escaped quote and {, so the search for the closing }} must
        // skip string contents to stay linear.
        for (std::size_t k = 0; k < n; ++k) t += "\"}}\\\"{\",";
        t += "0]}}>";
        ASSERT_EQ(parse_at(t).substr(0, 10), "tag C end=");
    });
    // A long unclosed value of each kind scans to the end once.
    expect_linear(200000, [](std::size_t n) {
        const std::string body(n, 'x');
        // No opener is ever closed, so each read scans the whole body and must report an Unclosed
        // error.
        for (const char* opener : {"'", "{$", "{{", "{"})
            ASSERT_EQ(parse_at("<C a=" + std::string(opener) + body).rfind("error Unclosed", 0),
                      0u);
    });
}

namespace {

// Deterministic texts built from the pieces that make the far searches hard: quotes and their
// escapes, braces of every kind, JSON strings, line feeds and tag starts.
std::vector<std::string> tricky_texts() {
    // Each piece is either a value opener, a quote or escape, a brace, a line feed or a tag mark,
    // so random mixes produce values that end far away or never.
    const char* pieces[] = {"<A", " t='", " t=\"", "\\'",   "\\\"",  "\\\\", "'", "\"", "{{",
                            "}}", "{",    "}",     " d={{", " v={$", " n={", "a", "\n", "=",
                            " ",  "[1]",  ":",     "x",     "/>",    ">",    "\\"};
    const std::size_t count = sizeof(pieces) / sizeof(pieces[0]);
    std::vector<std::string> out;
    // Fixed seed and the same linear congruential step as the source map test, so the 400 texts
    // are identical on every run.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int t = 0; t < 400; ++t) {
        std::string s;
        // Lengths cycle from 5 to 64 pieces.
        const int len = 5 + t % 60;
        for (int k = 0; k < len; ++k) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            s += pieces[(state >> 33) % count];
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// A read through the cache gives exactly the result of a read without it, whether the answer
// comes from the direct scan or from the tables.
TEST(ReadCache, SameResultsAsDirectReads) {
    // The three caches differ only in their second constructor argument (0, 3 or the default).
    // Each must match the cacheless read at every '<', with base offset 7 so absolute and local
    // offsets differ.
    for (const std::string& text : tricky_texts()) {
        const SourceMap map(text);
        ovra_parser::attributes::ReadCache tables_only(text, 0), small_window(text, 3), usual(text);
        for (std::size_t pos = 0; pos < text.size(); ++pos) {
            if (text[pos] != '<') continue;
            const std::string plain = describe(try_parse_open_tag(text, pos, 7, map));
            EXPECT_EQ(describe(try_parse_open_tag(text, pos, 7, map, &tables_only)), plain) << text;
            EXPECT_EQ(describe(try_parse_open_tag(text, pos, 7, map, &small_window)), plain)
                << text;
            EXPECT_EQ(describe(try_parse_open_tag(text, pos, 7, map, &usual)), plain) << text;
        }
    }
}

TEST(ReadCache, ErrorsWithoutRawCopies) {
    const std::string text = "<A t='x\n<B>";
    const SourceMap map(text);
    ovra_parser::attributes::ReadCache cache(text);
    // With copy_error_raw off, the error's raw text stays empty, but its message and span are
    // still computed.
    cache.copy_error_raw = false;
    auto r = try_parse_open_tag(text, 0, 10, map, &cache);
    ASSERT_TRUE(std::holds_alternative<TagError>(r));
    const auto& e = std::get<TagError>(r);
    EXPECT_EQ(e.message, "Unclosed string attribute");
    EXPECT_EQ(e.raw, "");
    // The value starts at t, local offset 3, and runs to the text end at 11; adding the base 10
    // gives 13-21.
    EXPECT_EQ(e.start, 13u);
    EXPECT_EQ(e.end, 21u);

    // A cache made for another text is not used: the raw text is copied as usual.
    const std::string other = text;
    // other holds the same bytes in separate storage, so the cache is shown to tell texts apart by
    // more than content.
    auto r2 = try_parse_open_tag(other, 0, 10, SourceMap(other), &cache);
    ASSERT_TRUE(std::holds_alternative<TagError>(r2));
    EXPECT_EQ(std::get<TagError>(r2).raw, "t='x\n<B>");
}

// A scanner that tries a tag on every line of a text where each line opens a value that runs to
// the end: with one cache for the text the total work is linear.
TEST(ReadCacheTiming, ReadingEveryLineIsLinear) {
    // line is repeated to build the text, and tail is appended once at its end, giving the last
    // input a far-away closing pair.
    struct Hostile {
        const char* line;
        const char* tail;
    };
    const Hostile inputs[] = {{"<A t='\n", ""},       {"<A t=\"\\\"\n", ""}, {"<A d={{\n", ""},
                              {"<A d={{\"\n", ""},    {"<A v={$\n", ""},     {"<A n={\n", ""},
                              {"<A d={{{\"}\n", "}}"}};
    // Left out: values that do close far away but are invalid ("<A v={$a" lines and one final
    // "}"): their messages quote the whole value, so the output itself grows with the distance
    // (see QuotesEndingAtTheLineEndKeepMessagesLinear).
    for (const Hostile& h : inputs) {
        SCOPED_TRACE(h.line);
        expect_linear(5000, [&](std::size_t n) {
            std::string text;
            for (std::size_t k = 0; k < n; ++k) text += h.line;
            text += h.tail;
            const SourceMap map(text);
            ovra_parser::attributes::ReadCache cache(text);
            cache.copy_error_raw = false;
            // A tag is tried at the start of every line; each must fail, so the error count equals
            // the line count n.
            const std::size_t line_len = std::string_view(h.line).size();
            std::size_t errors = 0;
            for (std::size_t pos = 0; pos + line_len <= text.size(); pos += line_len)
                errors +=
                    std::holds_alternative<TagError>(try_parse_open_tag(text, pos, 0, map, &cache));
            ASSERT_EQ(errors, n) << h.line;
        });
    }
}

// Messages quote a faulty value up to its closing brace; bounded quotes stop where the caller
// asks, while the raw text and the span stay those of the whole error.
TEST(OpenTag, BoundedQuotesInMessages) {
    using ovra_parser::tags::Quote;
    // quote sets only how much of a faulty value the message repeats; raw and span are unaffected.
    struct C {
        std::string input;
        Quote quote;
        std::string expected;
    };
    // With ToLineEnd the quote stops at the first line feed on the error's line. A primitive error
    // starts at its name, so a value beginning on the next line is quoted empty. A JSON scalar is
    // quoted only when it lies on that line.
    const std::vector<C> cases = {
        {"<A v={$a\nb} x", Quote::Whole, "error Invalid variable path: a\nb | {$a\nb} | 5-11"},
        {"<A v={$a\nb} x", Quote::ToLineEnd, "error Invalid variable path: a | {$a\nb} | 5-11"},
        {"<A v={$a\nb} x", Quote::Omitted, "error Invalid variable path:  | {$a\nb} | 5-11"},
        {"<A v={$a b}", Quote::ToLineEnd, "error Invalid variable path: a b | {$a b} | 5-11"},
        // The error of a primitive starts at the attribute name, so its line decides.
        {"<A n={ True\nx }>", Quote::ToLineEnd,
         "error Invalid primitive value: True | n={ True\nx }> | 3-16"},
        {"<A n={\n True }>", Quote::ToLineEnd,
         "error Invalid primitive value:  | n={\n True }> | 3-15"},
        {"<A\n n={inf\n}>", Quote::ToLineEnd,
         "error Non-finite float value: inf | n={inf\n}> | 4-13"},
        {"<A n={inf}>", Quote::Omitted, "error Non-finite float value:  | n={inf}> | 3-11"},
        {"<A d={{ [1,\n2 }}>", Quote::ToLineEnd,
         "error Malformed JSON in attribute: [1, | {{ [1,\n2 }} | 5-16"},
        {"<A d={{ [1,\n2 }}>", Quote::Omitted,
         "error Malformed JSON in attribute:  | {{ [1,\n2 }} | 5-16"},
        // A scalar is quoted as printed JSON when its source lies on the error's line.
        {"<A d={{ \"x\"\n}}>", Quote::ToLineEnd,
         "error JSON attribute must be an object or array, got: \"x\" | {{ \"x\"\n}} | 5-14"},
        {"<A d={{\n\"x\"}}>", Quote::ToLineEnd,
         "error JSON attribute must be an object or array, got:  | {{\n\"x\"}} | 5-13"},
        {"<A d={{ \"x\"\n}}>", Quote::Omitted,
         "error JSON attribute must be an object or array, got:  | {{ \"x\"\n}} | 5-14"},
        // Other messages and valid tags do not change.
        {"<A a=1\n>", Quote::Omitted,
         "error Invalid attribute value after '=' for 'a' | a=1\n> | 3-8"},
        {"<A v={$a.b} d={{[1]}}>", Quote::Omitted,
         "tag A end=22 v=$a.b@5-11@3-11 d=array[1]@12-21"},
    };
    for (const auto& c : cases) {
        const SourceMap map(c.input);
        EXPECT_EQ(describe(try_parse_open_tag(c.input, 0, 0, map, nullptr, c.quote)), c.expected)
            << c.input;
    }
}

// Every line opens a value that closes only at the text's end and is then invalid: with quotes
// that end at the line end, reading a tag on every line stays linear, messages included.
TEST(ReadCacheTiming, QuotesEndingAtTheLineEndKeepMessagesLinear) {
    // Each value closes only at the final brace: a variable path, a non-number and a blank
    // primitive, all invalid.
    for (const char* line : {"<A v={$a\n", "<A n={x\n", "<A n={ \n"}) {
        SCOPED_TRACE(line);
        expect_linear(5000, [&](std::size_t n) {
            std::string text;
            for (std::size_t k = 0; k < n; ++k) text += line;
            text += "}";
            const SourceMap map(text);
            ovra_parser::attributes::ReadCache cache(text);
            cache.copy_error_raw = false;
            const std::size_t line_len = std::string_view(line).size();
            std::size_t message_bytes = 0;
            // Each read must fail, and message sizes are summed to check the quote stays within
            // its line.
            for (std::size_t pos = 0; pos + line_len <= text.size(); pos += line_len) {
                auto r = try_parse_open_tag(text, pos, 0, map, &cache, Quote::ToLineEnd);
                ASSERT_TRUE(std::holds_alternative<TagError>(r));
                message_bytes += std::get<TagError>(r).message.size();
            }
            // 40 bytes per line bounds the message plus a quote cut at the line end; a quote of
            // the whole value would grow with the distance to the final brace.
            EXPECT_LE(message_bytes, n * 40);
        });
    }
}
