// Frontmatter: where the block starts and ends, how its YAML is typed, and the reader's limits and speed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontmatter.hpp"

#include "timing.hpp"

using ovra_ast::Json;
using ovra_parser::frontmatter::extract_frontmatter;
using ovra_parser::frontmatter::read_yaml;

namespace {

// Compact text of a value; the number kinds show (1 vs 1.0), unsigned vs signed is checked apart.
std::string dump(const Json& v) { return v.dump(); }

// Concatenates n copies of piece; reserving the final size up front avoids repeated regrowth while
// building the multi-megabyte inputs below, and n of 0 gives an empty string.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out.append(piece);
    return out;
}

// What the limits stop would run for many seconds; a failure at a limit has read at most what
// the limit allows (250,000 nodes take about 40 ms of CPU time here). The margin covers an
// unoptimised build.
#if defined(OVRA_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr double kFastSeconds = 5;  // sanitizers slow everything several times over
#else
constexpr double kFastSeconds = 1;
#endif

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cutting the block off the document

TEST(ExtractFrontmatter, BlockBoundaries) {
    // body_start is the byte offset where the Markdown body begins. It stays 0 when no block is
    // recognised, but moves past the closing line whenever one is found, even when the YAML inside
    // yields no frontmatter.
    struct Case {
        const char* name;
        std::string input;
        const char* frontmatter;  // compact JSON, or nullptr for none
        std::uint64_t body_start;
    };
    // Two multi-byte whitespace characters, five bytes in all. With a tab they indent the closing
    // line, which gives body_start 4 + 5 + 5 + 1 + 3 + 3 = 21 once the "\r\r\n" ending is counted.
    const std::string nbsp_ideographic = "\xC2\xA0\xE3\x80\x80";
    // Offsets are plain byte counts: "---\ntitle: A\n---\n" is 4 + 9 + 4 = 17, the CR LF form is 5
    // + 10 + 5 = 20, and a closing line without LF ends at 4 + 5 + 3 = 12. Empty, null,
    // comment-only, duplicate-key, invalid and two-document YAML is still cut off with no
    // frontmatter, while false survives as a value. The NUL case passes an explicit length of 13
    // so the zero byte stays in the input.
    const Case cases[] = {
        {"empty input", "", nullptr, 0},
        {"three dashes only", "---", nullptr, 0},
        {"opening line alone", "---\n", nullptr, 0},
        {"opening CR LF line alone", "---\r\n", nullptr, 0},
        {"simple block", "---\ntitle: A\n---\nText", R"({"title":"A"})", 17},
        {"CR LF line ends", "---\r\ntitle: A\r\n---\r\nText", R"({"title":"A"})", 20},
        {"closing line is the last line without LF", "---\na: 1\n---", R"({"a":1})", 12},
        {"leading blank before opening", " ---\na: 1\n---\n", nullptr, 0},
        {"byte-order mark before opening", "\xEF\xBB\xBF---\na: 1\n---\n", nullptr, 0},
        {"fourth dash on opening", "----\na: 1\n---\n", nullptr, 0},
        {"blank after opening dashes", "--- \na: 1\n---\n", nullptr, 0},
        {"CR alone after opening dashes", "---\ra: 1\n---\n", nullptr, 0},
        {"indented closing line", "---\na: 1\n  ---\nx", R"({"a":1})", 15},
        {"closing line with unicode indentation and extra CRs",
         "---\na: 1\n" + nbsp_ideographic + "\t---\r\r\nx", R"({"a":1})", 21},
        {"blank after closing dashes does not close", "---\na: 1\n--- \nx", nullptr, 0},
        {"fourth dash does not close", "---\na: 1\n----\nx", nullptr, 0},
        {"no closing line", "---\na: 1\nb: 2\n", nullptr, 0},
        {"empty YAML text", "---\n---\nx", nullptr, 8},
        {"invalid YAML still cut off", "---\na: [\n---\nx", nullptr, 13},
        {"duplicate key", "---\na: 1\na: 2\n---\n", nullptr, 18},
        {"null document", "---\n~\n---\nx", nullptr, 10},
        {"null word document", "---\nnull\n---\n", nullptr, 13},
        {"only a comment", "---\n# note\n---\n", nullptr, 15},
        {"false is kept", "---\nfalse\n---\n", "false", 14},
        {"plain word", "---\nhello\n---\n", R"("hello")", 14},
        {"sequence", "---\n- 1\n- b\n---\n", R"([1,"b"])", 16},
        {"second document inside the block", "---\na: 1\n--- b\n---\nx", nullptr, 19},
        {"first closing line wins", "---\na: 1\n---\nb: 2\n---\n", R"({"a":1})", 13},
        {"NUL byte in YAML", std::string("---\na: \0\n---\n", 13), nullptr, 13},
        {"invalid UTF-8 in YAML", "---\na: \xFF\n---\n", nullptr, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = extract_frontmatter(c.input);
        EXPECT_EQ(r.body_start, c.body_start);
        if (c.frontmatter == nullptr) {
            // gtest builds the streamed message only when the expectation fails, so the
            // dereference runs only when a value is present.
            EXPECT_FALSE(r.frontmatter.has_value()) << dump(*r.frontmatter);
        } else {
            // ASSERT ends the test before the dereference below if no value exists.
            ASSERT_TRUE(r.frontmatter.has_value());
            EXPECT_EQ(dump(*r.frontmatter), c.frontmatter);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Typing of scalars

TEST(ReadYaml, ScalarTyping) {
    // kind is compared exactly, so 42 as number_unsigned and -42 as number_integer are told apart,
    // as are 1 and 1.0.
    struct Case {
        const char* scalar;    // written as the value of key "v"
        const char* expected;  // compact JSON
        Json::value_t kind;
    };
    using K = Json::value_t;
    // At the 64-bit edges, 18446744073709551615 is the largest unsigned value, and one more turns
    // a decimal into a double, while 0x10000000000000000 has no double fallback and stays a
    // string. -0 reads as unsigned 0, but -0.0 keeps its sign as a float. An overflowing exponent
    // such as 1e400 becomes the fixed string ".inf", and an underflow such as 1e-400 becomes 0.0.
    const Case cases[] = {
        // null forms
        {"", "null", K::null},
        {"~", "null", K::null},
        {"null", "null", K::null},
        {"NULL", "null", K::null},
        {"nUlL", "null", K::null},
        {"nul", R"("nul")", K::string},
        // YAML 1.1 booleans in any case
        {"y", "true", K::boolean},
        {"Y", "true", K::boolean},
        {"yes", "true", K::boolean},
        {"yEs", "true", K::boolean},
        {"on", "true", K::boolean},
        {"ON", "true", K::boolean},
        {"true", "true", K::boolean},
        {"True", "true", K::boolean},
        {"n", "false", K::boolean},
        {"N", "false", K::boolean},
        {"no", "false", K::boolean},
        {"off", "false", K::boolean},
        {"Off", "false", K::boolean},
        {"false", "false", K::boolean},
        {"FALSE", "false", K::boolean},
        {"yess", R"("yess")", K::string},
        {"o", R"("o")", K::string},
        // integers
        {"0", "0", K::number_unsigned},
        {"42", "42", K::number_unsigned},
        {"+42", "42", K::number_unsigned},
        {"-42", "-42", K::number_integer},
        {"007", "7", K::number_unsigned},
        {"-0", "0", K::number_unsigned},
        {"0x1f", "31", K::number_unsigned},
        {"0X1F", "31", K::number_unsigned},
        {"-0x10", "-16", K::number_integer},
        {"0o17", "15", K::number_unsigned},
        {"0O17", "15", K::number_unsigned},
        {"0b101", "5", K::number_unsigned},
        {"0B11", "3", K::number_unsigned},
        {"+0b1", "1", K::number_unsigned},
        {"18446744073709551615", "18446744073709551615", K::number_unsigned},
        {"0xFFFFFFFFFFFFFFFF", "18446744073709551615", K::number_unsigned},
        {"-9223372036854775808", "-9223372036854775808", K::number_integer},
        {"-0x8000000000000000", "-9223372036854775808", K::number_integer},
        // too large for 64 bits: decimal becomes a double, prefixed forms stay text
        {"18446744073709551616", "1.8446744073709552e+19", K::number_float},
        {"-9223372036854775809", "-9.223372036854776e+18", K::number_float},
        {"0x10000000000000000", R"("0x10000000000000000")", K::string},
        {"0x", R"("0x")", K::string},
        {"0b102", R"("0b102")", K::string},
        {"0o8", R"("0o8")", K::string},
        {"1_000", R"("1_000")", K::string},
        {"+", R"("+")", K::string},
        {"0x1p3", R"("0x1p3")", K::string},
        // floats
        {"1.5", "1.5", K::number_float},
        {"-1.5", "-1.5", K::number_float},
        {"+.5", "0.5", K::number_float},
        {"1.", "1.0", K::number_float},
        {"1e3", "1000.0", K::number_float},
        {"1E-2", "0.01", K::number_float},
        {".5e1", "5.0", K::number_float},
        {"-0.0", "-0.0", K::number_float},
        {"1e-400", "0.0", K::number_float},
        {"0.000e999", "0.0", K::number_float},
        // non-finite values become fixed strings, not the text as written
        {"1e400", R"(".inf")", K::string},
        {"-1e400", R"("-.inf")", K::string},
        {"123456789e999999999999", R"(".inf")", K::string},
        {".inf", R"(".inf")", K::string},
        {".Inf", R"(".inf")", K::string},
        {"+.INF", R"(".inf")", K::string},
        {"-.inf", R"("-.inf")", K::string},
        {"-.Inf", R"("-.inf")", K::string},
        {".nan", R"(".nan")", K::string},
        {".NaN", R"(".nan")", K::string},
        {".NAN", R"(".nan")", K::string},
        // not numerals
        {"inf", R"("inf")", K::string},
        {"nan", R"("nan")", K::string},
        {".inF", R"(".inF")", K::string},
        {"1e", R"("1e")", K::string},
        {".", R"(".")", K::string},
        {"1.2.3", R"("1.2.3")", K::string},
        {"1:20", R"("1:20")", K::string},
        {"e5", R"("e5")", K::string},
        {"hello world", R"("hello world")", K::string},
        // quoted, tagged-as-string and block scalars are never typed
        {"'42'", R"("42")", K::string},
        {"\"true\"", R"("true")", K::string},
        {"'~'", R"("~")", K::string},
        {"''", R"("")", K::string},
        {"!!str 42", R"("42")", K::string},
        {"! yes", R"("yes")", K::string},
        {"|\n  42\n", R"("42\n")", K::string},
        {">-\n  a\n  b\n", R"("a b")", K::string},
    };
    for (const auto& c : cases) {
        // An empty scalar gives "v: ", which must read as null; every case is the value of a
        // one-key mapping.
        const std::string text = std::string("v: ") + c.scalar;
        SCOPED_TRACE(text);
        const auto r = read_yaml(text);
        ASSERT_TRUE(r.value.has_value()) << r.error;
        const Json& v = (*r.value)["v"];
        EXPECT_EQ(dump(v), c.expected);
        // The dump alone cannot show signedness, so the value type is checked as well.
        EXPECT_EQ(v.type(), c.kind);
    }
}

// ---------------------------------------------------------------------------------------------
// Structure: mappings, keys, anchors, merges, documents

TEST(ReadYaml, Structure) {
    // When expected is nullptr, the read must fail and also report a non-null error.
    struct Case {
        const char* name;
        const char* text;
        const char* expected;  // compact JSON, or nullptr when reading must fail
    };
    // Objects dump in ascending byte order, so the two-byte key starting with 0xC3 sorts after
    // every ASCII key. Duplicate detection compares key text after quotes are removed, so 'a'
    // clashes with a, and '1' with 1. In merges, a key written in the mapping beats any merged
    // one; among merged mappings, or among repeated merge keys, the first one wins.
    const Case cases[] = {
        {"keys in ascending byte order", "b: 1\n\xC3\xA9: 2\na: 3\nZ: 4",
         "{\"Z\":4,\"a\":3,\"b\":1,\"\xC3\xA9\":2}"},
        {"keys are the text as written", "1: a\ntrue: b\n~: c\n0x1f: d",
         R"({"0x1f":"d","1":"a","true":"b","~":"c"})"},
        {"nested block and flow", "a:\n  - {b: [1, 2]}\n  - c", R"({"a":[{"b":[1,2]},"c"]})"},
        {"empty collections", "a: []\nb: {}", R"({"a":[],"b":{}})"},
        {"empty text", "", "null"},
        {"comment only", "# nothing\n", "null"},
        {"document end marker", "a\n...\n", R"("a")"},
        {"explicit document start", "--- a\n", R"("a")"},
        // duplicates
        {"duplicate key", "a: 1\na: 2", nullptr},
        {"duplicate key in flow mapping", "{a: 1, a: 2}", nullptr},
        {"duplicate key deep inside", "x:\n  y: [{a: 1, b: 2, a: 3}]", nullptr},
        {"same key text quoted and plain", "a: 1\n'a': 2", nullptr},
        {"keys equal as text", "1: a\n'1': b", nullptr},
        {"same key in different mappings", "a: {k: 1}\nb: {k: 2}", R"({"a":{"k":1},"b":{"k":2}})"},
        // anchors and aliases
        {"alias to sequence", "a: &x [1, 2]\nb: *x", R"({"a":[1,2],"b":[1,2]})"},
        {"alias to scalar keeps its typing", "a: &x 0x10\nb: *x\nc: &q '7'\nd: *q",
         R"({"a":16,"b":16,"c":"7","d":"7"})"},
        {"alias as key", "k: &k name\n*k : v", R"({"k":"name","name":"v"})"},
        {"alias to a mapping used as key", "a: &m {x: 1}\n? *m\n: v", nullptr},
        {"anchor redefined", "a: &x 1\nb: *x\nc: &x 2\nd: *x", R"({"a":1,"b":1,"c":2,"d":2})"},
        {"unknown alias", "a: *nope", nullptr},
        {"alias inside its own anchor", "a: &x [1, *x]", nullptr},
        {"nested aliases", "a: &a [1]\nb: &b [*a, *a]\nc: [*b, *b]",
         R"({"a":[1],"b":[[1],[1]],"c":[[[1],[1]],[[1],[1]]]})"},
        // merge keys
        {"merge then override", "base: &b {x: 1, y: 2}\nd:\n  <<: *b\n  y: 3",
         R"({"base":{"x":1,"y":2},"d":{"x":1,"y":3}})"},
        {"explicit key before merge wins", "d:\n  y: 3\n  <<: {x: 1, y: 2}",
         R"({"d":{"x":1,"y":3}})"},
        {"earlier merged mapping wins", "d:\n  <<: [{a: 1}, {a: 2, b: 2}]",
         R"({"d":{"a":1,"b":2}})"},
        {"two merge keys", "d:\n  <<: {a: 1}\n  <<: {a: 2, b: 2}", R"({"d":{"a":1,"b":2}})"},
        {"merged key then explicit duplicate is fine", "d: {<<: {a: 1}, a: 2}", R"({"d":{"a":2}})"},
        {"quoted merge key is an ordinary key", "'<<': {a: 1}", R"({"<<":{"a":1}})"},
        {"merge of a scalar", "d:\n  <<: 1", nullptr},
        {"merge of a sequence holding a scalar", "d:\n  <<: [{a: 1}, 2]", nullptr},
        {"merge of null", "d:\n  <<:", nullptr},
        // documents and syntax
        {"second document", "a: 1\n--- \nb: 2", nullptr},
        {"second document after end marker", "a\n...\nb\n", nullptr},
        {"second empty document", "a\n--- \n", nullptr},
        {"complex key", "? [a]\n: b", nullptr},
        {"flow sequence as key", "[a]: b", nullptr},
        {"unclosed flow sequence", "a: [", nullptr},
        {"bad indentation", "a:\n  b: 1\n c: 2", nullptr},
        {"tab indentation", "a:\n\tb: 1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_yaml(c.text);
        if (c.expected == nullptr) {
            // Streamed only on failure, so *r.value is read only when a value unexpectedly exists.
            EXPECT_FALSE(r.value.has_value()) << dump(*r.value);
            EXPECT_NE(r.error, nullptr);
        } else {
            ASSERT_TRUE(r.value.has_value()) << r.error;
            EXPECT_EQ(dump(*r.value), c.expected);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Resource limits: the last value under each limit reads, one more fails, and every failure
// comes back quickly.

namespace {

// flow_nesting(3) is "[[[]]]", one flow sequence per level.
std::string flow_nesting(std::size_t depth) { return repeat("[", depth) + repeat("]", depth); }

// block_nesting(2) is "- - x": each dash opens a block sequence inside the previous one.
std::string block_nesting(std::size_t depth) { return repeat("- ", depth) + "x"; }

// flow_list("1", 3) is "[1,1,1]"; n of 0 gives "[]".
std::string flow_list(std::string_view item, std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ",";
        out += item;
    }
    return out + "]";
}

// anchors(2) is "[&a0 x, &a1 x]"; every anchor name is distinct, so each one counts as a new
// anchor.
std::string anchors(std::size_t n) {
    std::string out = "[";
    for (std::size_t i = 0; i < n; ++i) out += (i ? ", &a" : "&a") + std::to_string(i) + " x";
    return out + "]";
}

// Level k is a one-element sequence holding an alias to level k-1, so replays nest k deep.
std::string alias_chain(std::size_t levels) {
    // alias_chain(1) is "l0: &l0 x\nl1: &l1 [*l0]\n", so replaying l1 replays l0 one level down.
    std::string out = "l0: &l0 x\n";
    for (std::size_t k = 1; k <= levels; ++k)
        out += "l" + std::to_string(k) + ": &l" + std::to_string(k) + " [*l" +
               std::to_string(k - 1) + "]\n";
    return out;
}

// Anchor a holds nine strings, and each of b to j holds nine aliases to the anchor before it. So j
// alone expands to 9^10 = 3,486,784,401 strings, and reading must stop at a limit long before
// that.
std::string billion_laughs() {
    std::string out =
        "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    const char* names = "abcdefghij";
    for (int i = 1; i < 10; ++i) {
        std::string prev = std::string("*") + names[i - 1];
        out += std::string(1, names[i]) + ": &" + names[i] + " [" + prev;
        for (int j = 1; j < 9; ++j) out += "," + prev;
        out += "]\n";
    }
    return out;
}

}  // namespace

TEST(ReadYamlLimitsTiming, UnderAndOverEachLimit) {
    const std::string mib(1024 * 1024, 'x');
    // The anchored sequence is one start event, 999 scalars and one end event, 1,001 events in
    // all. 999 aliases to it replay 999 × 1,001 = 999,999 events, and 1,000 aliases replay
    // 1,001,000.
    const std::string anchored_999 =
        "a: &a " + flow_list("1", 999) + "\n";  // 1,001 events once expanded
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    };
    // Nesting counts include the top mapping: 1 + 499 brackets + the 1,500 levels replayed by *a
    // makes 2,000, and 500 brackets makes 2,001. The 250,000-node case is 249,999 scalars plus
    // their sequence. The scalar-text cases replay a 1 MiB value 62 or 64 times on top of the
    // original, giving 63 or 65 MiB.
    const Case cases[] = {
        {"flow nesting 2,000", flow_nesting(2000), true},
        {"flow nesting 2,001", flow_nesting(2001), false},
        {"block nesting 2,000", block_nesting(2000), true},
        {"block nesting 2,001", block_nesting(2001), false},
        {"expanded nesting at the limit",
         "a: &a " + flow_nesting(1500) + "\nb: " + repeat("[", 499) + "*a" + repeat("]", 499),
         true},
        {"expanded nesting over the limit",
         "a: &a " + flow_nesting(1500) + "\nb: " + repeat("[", 500) + "*a" + repeat("]", 500),
         false},
        {"50,000 aliases", "a: &a x\nb: " + flow_list("*a", 50'000), true},
        {"50,001 aliases", "a: &a x\nb: " + flow_list("*a", 50'001), false},
        {"50,000 anchors", anchors(50'000), true},
        {"50,001 anchors", anchors(50'001), false},
        {"250,000 nodes", flow_list("1", 249'999), true},
        {"250,001 nodes", flow_list("1", 250'000), false},
        {"10,000 merge keys", flow_list("{<<: {}}", 10'000), true},
        {"10,001 merge keys", flow_list("{<<: {}}", 10'001), false},
        {"replays of 999,999 events", anchored_999 + "b: " + flow_list("*a", 999), true},
        {"replays of 1,001,000 events", anchored_999 + "b: " + flow_list("*a", 1000), false},
        {"replays nested 64 deep", alias_chain(64), true},
        {"replays nested 65 deep", alias_chain(65), false},
        {"63 MiB of scalar text with replays", "a: &a " + mib + "\nb: " + flow_list("*a", 62),
         true},
        {"65 MiB of scalar text with replays", "a: &a " + mib + "\nb: " + flow_list("*a", 64),
         false},
        {"billion laughs", billion_laughs(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ovra_parser::frontmatter::YamlRead r;
        // timing::seconds runs the lambda, which stores the result in r. Only failing cases are
        // held to kFastSeconds, since passing ones build their full values.
        const double took = timing::seconds([&] { r = read_yaml(c.text); });
        EXPECT_EQ(r.value.has_value(), c.ok) << (r.error ? r.error : "");
        if (!c.ok) {
            EXPECT_LT(took, kFastSeconds);
        }
    }
}

// alias_chain(64) sits exactly at the replay nesting limit. Walking l64 through its one-element
// sequences must find exactly 64 levels and then the scalar x, so nothing is cut short.
TEST(ReadYamlLimits, ExpandedValuesAreComplete) {
    // A value that sits exactly at the replay limits is built in full.
    const auto r = read_yaml(alias_chain(64));
    ASSERT_TRUE(r.value.has_value());
    const Json* v = &(*r.value)["l64"];
    int depth = 0;
    while (v->is_array()) {
        ASSERT_EQ(v->size(), 1u);
        v = &(*v)[0];
        ++depth;
    }
    EXPECT_EQ(depth, 64);
    EXPECT_EQ(*v, "x");
}

// Each hostile YAML text is wrapped in a complete block. Reading it must fail, but the closing
// line is still found, so the body starts at the four bytes of "body", and the whole call must
// finish under kFastSeconds.
TEST(ExtractFrontmatterLimitsTiming, HostileBlocksGiveNoFrontmatterQuickly) {
    struct Case {
        const char* name;
        std::string yaml;
    };
    const Case cases[] = {
        {"100,000 flow sequences", repeat("[", 100'000)},
        {"100,000 flow mappings", repeat("{a: ", 100'000)},
        {"100,000 block sequences", repeat("- ", 100'000) + "x"},
        {"block mappings nested 3,000 deep",
         [] {
             std::string y;
             // Line i has i spaces before k:, so each key opens a mapping nested in the previous
             // key's value, 3,000 levels deep, with v as the innermost value.
             for (std::size_t i = 0; i < 3000; ++i) y += std::string(i, ' ') + "k:\n";
             return y + std::string(3000, ' ') + "v";
         }()},
        {"billion laughs", billion_laughs()},
        {"aliases over the limit", "a: &a x\nb: " + flow_list("*a", 50'001)},
        {"nesting 2,001", flow_nesting(2001)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string doc = "---\n" + c.yaml + "\n---\nbody";
        ovra_parser::frontmatter::Extracted r;
        const double took = timing::seconds([&] { r = extract_frontmatter(doc); });
        EXPECT_FALSE(r.frontmatter.has_value());
        EXPECT_EQ(r.body_start, doc.size() - 4);
        EXPECT_LT(took, kFastSeconds);
    }
}

// ---------------------------------------------------------------------------------------------
// Time grows linearly with input size on inputs built to be slow.

TEST(FrontmatterTiming, LinearOnPathologicalInputs) {
    struct Shape {
        const char* name;
        std::string (*make)(std::size_t n);
    };
    // The first shape has no closing line, because x comes before each ---, so the whole input is
    // scanned as an unclosed block. The second ends every line in thirty spaces before a real
    // closing line. The alias and nesting shapes divide n so that expanded events grow with n:
    // n/50 aliases each replay a 40-deep nest, and n/1000 copies of a 1,000-deep nest stay under
    // the nesting limit.
    const Shape shapes[] = {
        {"unclosed block of indented dash lines",
         [](std::size_t n) { return "---\n" + repeat(std::string(30, ' ') + "x---\r\n", n); }},
        {"closing line after many blank-prefixed lines",
         [](std::size_t n) {
             return "---\n" + repeat("#" + std::string(30, ' ') + "\n", n) + "---\n";
         }},
        {"wide mapping",
         [](std::size_t n) {
             std::string y = "---\n";
             for (std::size_t i = 0; i < n / 2; ++i)
                 y += "key" + std::to_string(i) + ": " + std::to_string(i) + "\n";
             return y + "---\n";
         }},
        {"many aliases to a deep anchor",
         [](std::size_t n) {
             return "---\na: &a " + flow_nesting(40) + "\nb: " + flow_list("*a", n / 50) +
                    "\n---\n";
         }},
        {"repeated deep nesting",
         [](std::size_t n) {
             return "---\n" + flow_list(flow_nesting(1000), n / 1000) + "\n---\n";
         }},
        {"long plain scalar with spaces",
         [](std::size_t n) { return "---\na: " + repeat("word ", n) + "x\n---\n"; }},
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        EXPECT_TRUE(timing::scales_linearly(std::size_t{20'000}, [&](std::size_t n) {
            // The document is built before timing::seconds starts, so for each n only the
            // extract_frontmatter call is measured.
            const std::string doc = s.make(n);
            return timing::seconds([&] { return extract_frontmatter(doc); });
        }));
    }
}
