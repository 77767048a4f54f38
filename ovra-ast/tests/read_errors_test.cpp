// Every failure text of the readers, and the order in which faults are found.
#include <gtest/gtest.h>

#include "ovra_ast/dict.hpp"

using namespace ovra_ast;

namespace {

const std::string kP =
    R"({"end":{"column":1,"line":1,"offset":0},"start":{"column":1,"line":1,"offset":0}})";

// The string is taken by value, so the caller's text is left unchanged. Each pass searches again
// from the start and replaces one "%P%" with kP. The loop ends because kP holds no "%P%" of its
// own. For example, {"position":%P%} becomes {"position":{"end":...,"start":...}}.
std::string subst(std::string s) {
    for (std::size_t at; (at = s.find("%P%")) != std::string::npos;) s.replace(at, 3, kP);
    return s;
}

// The JSON library parses with exceptions turned off, so a malformed test input comes back as a
// discarded value instead of throwing. The EXPECT marks that case with the raw text, and the value
// is still returned so the remaining cases run.
Json parse(const std::string& text) {
    Json j = Json::parse(subst(text), nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << text;
    return j;
}

// Pairs one JSON input, which may hold "%P%", with the exact error text expected from it. Some
// error pointers come from std::string locals built in the test, so those strings must outlive the
// case array.
struct Case {
    const char* input;
    const char* error;
};

// What an unknown kind name is told it should have been: every name of the kind table, in its order.
template <std::size_t N>
std::string one_of(const std::array<std::string_view, N>& names) {
    // For example, a two-entry table {"a", "b"} yields "one of `a`, `b`": the separator is added
    // only before the second and later names.
    std::string out = "one of ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) out += ", ";
        out += "`" + std::string(names[i]) + "`";
    }
    return out;
}

// Both texts are built from the kind tables themselves, so adding or reordering a kind changes
// these expectations with it. The CheckingOrder test spells the node list out by hand and has to
// be kept in step.
const std::string kNodeNames = one_of(kNodeKindNames);
const std::string kMathNames = one_of(kMathKindNames);

TEST(ReadErrors, Root) {
    // The root's "type" may be a string or a map with exactly one key whose value is null
    // ("unit"). Any other shape fails with the texts below. Missing fields are reported in the
    // order type, children, position, whichever keys are present. A bad element in "children"
    // fails with the node reader's own text.
    const Case cases[] = {
        {"[]", "invalid type: sequence, expected struct Root"},
        {"null", "invalid type: null, expected struct Root"},
        {"\"root\"", "invalid type: string \"root\", expected struct Root"},
        {R"({"type":5,"children":[],"position":%P%})",
         "invalid type: integer `5`, expected string or map"},
        {R"({"type":"Root","children":[],"position":%P%})",
         "unknown variant `Root`, expected `root`"},
        {R"({"type":{"toor":null},"children":[],"position":%P%})",
         "unknown variant `toor`, expected `root`"},
        {R"({"type":{},"children":[],"position":%P%})",
         "invalid value: map, expected map with a single key"},
        {R"({"type":{"root":1},"children":[],"position":%P%})",
         "invalid type: integer `1`, expected unit"},
        {R"({"children":[],"position":%P%})", "missing field `type`"},
        {R"({"type":"root","position":%P%})", "missing field `children`"},
        {R"({"type":"root","children":[]})", "missing field `position`"},
        {R"({})", "missing field `type`"},
        {R"({"type":"root"})", "missing field `children`"},
        // keys are read in byte order: "children" before "type"
        {R"({"type":5,"children":5,"position":%P%})",
         "invalid type: integer `5`, expected a sequence"},
        {R"({"type":"root","children":[],"position":[]})",
         "invalid type: sequence, expected struct Position"},
        {R"({"type":"root","children":[7],"position":%P%})",
         "invalid type: integer `7`, expected internally tagged enum Node"},
        {R"({"type":"root","children":[[]],"position":%P%})",
         "invalid type: sequence, expected internally tagged enum Node"},
    };
    // ASSERT rather than EXPECT, because r.error() is only meaningful once the read has failed. An
    // input that unexpectedly reads ends the test here.
    for (const Case& c : cases) {
        auto r = read_root(parse(c.input));
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(r.error(), c.error) << c.input;
    }
}

TEST(ReadErrors, Nodes) {
    // These texts are kept in named strings because the case array stores only their c_str()
    // pointers.
    const std::string unknown_text = std::string("unknown variant `Text`, expected ") + kNodeNames;
    const std::string unknown_texts =
        std::string("unknown variant `texts`, expected ") + kNodeNames;
    const std::string unknown_empty = std::string("unknown variant ``, expected ") + kNodeNames;
    // Unlike the root's type, a node's "type" must be a string: a one-key map fails with "expected
    // variant identifier". Integer fields are range checked: 300 and -1 fall outside u8,
    // 4294967296 is 2^32, one past the u32 maximum. A float fails as a type even when it is whole,
    // as 2.0 does. Optional fields such as "id", "lang" or "checked" still have to be of the right
    // type when present.
    const Case cases[] = {
        {R"({"value":"x","position":%P%})", "missing field `type`"},
        {R"({"type":3,"value":"x","position":%P%})",
         "invalid type: integer `3`, expected variant identifier"},
        {R"({"type":null})", "invalid type: null, expected variant identifier"},
        {R"({"type":{"text":null},"value":"x","position":%P%})",
         "invalid type: map, expected variant identifier"},
        {R"({"type":"Text","value":"x","position":%P%})", unknown_text.c_str()},
        {R"({"type":"","value":"x","position":%P%})", unknown_empty.c_str()},
        // the kind is examined before any other key
        {R"({"type":"texts","position":7,"value":7})", unknown_texts.c_str()},
        {R"({"type":"text","position":7,"value":7})",
         "invalid type: integer `7`, expected struct Position"},
        {R"({"type":"text","position":%P%,"value":7})",
         "invalid type: integer `7`, expected a string"},
        {R"({"type":"text","position":%P%,"value":null})", "invalid type: null, expected a string"},
        {R"({"type":"text","position":%P%})", "missing field `value`"},
        {R"({"type":"text","value":"x"})", "missing field `position`"},
        {R"({"type":"paragraph"})", "missing field `children`"},
        {R"({"type":"paragraph","children":[]})", "missing field `position`"},
        {R"({"type":"paragraph","children":{},"position":%P%})",
         "invalid type: map, expected a sequence"},
        {R"({"type":"heading","depth":300,"children":[],"position":%P%})",
         "invalid value: integer `300`, expected u8"},
        {R"({"type":"heading","depth":-1,"children":[],"position":%P%})",
         "invalid value: integer `-1`, expected u8"},
        {R"({"type":"heading","depth":1.5,"children":[],"position":%P%})",
         "invalid type: floating point `1.5`, expected u8"},
        {R"({"type":"heading","depth":2.0,"children":[],"position":%P%})",
         "invalid type: floating point `2.0`, expected u8"},
        {R"({"type":"heading","depth":"2","children":[],"position":%P%})",
         "invalid type: string \"2\", expected u8"},
        {R"({"type":"list","ordered":"yes","children":[],"position":%P%})",
         "invalid type: string \"yes\", expected a boolean"},
        {R"({"type":"list_item","checked":0,"children":[],"position":%P%})",
         "invalid type: integer `0`, expected a boolean"},
        {R"({"type":"heading","id":1,"children":[],"position":%P%})",
         "invalid type: integer `1`, expected a string"},
        {R"({"type":"code_block","value":"","highlight":[3,-1],"position":%P%})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"type":"code_block","value":"","highlight":[4294967296],"position":%P%})",
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"type":"code_block","value":"","highlight":3,"position":%P%})",
         "invalid type: integer `3`, expected a sequence"},
        {R"({"type":"code_block","value":"","showLineNumbers":"true","position":%P%})",
         "invalid type: string \"true\", expected a boolean"},
        {R"({"type":"code_inline","value":"","lang":false,"position":%P%})",
         "invalid type: boolean `false`, expected a string"},
        {R"({"type":"link","title":"t","children":[],"position":%P%})", "missing field `url`"},
        {R"({"type":"image","url":"u","alt":[],"children":[],"position":%P%})",
         "invalid type: sequence, expected a string"},
        {R"({"type":"footnote_reference","label":"1","position":%P%})", "missing field `children`"},
        {R"({"type":"math_inline","raw":"x","position":%P%})", "missing field `tree`"},
        {R"({"type":"math_inline","raw":"x","tree":"x","position":%P%})",
         "invalid type: string \"x\", expected internally tagged enum MathExpr"},
        {R"({"type":"math_display","raw":"x","tree":{"type":"row","children":[]},"label":5,"position":%P%})",
         "invalid type: integer `5`, expected a string"},
        {R"({"type":"citation","keys":[1],"position":%P%})",
         "invalid type: integer `1`, expected struct CitationKey"},
        {R"({"type":"citation","keys":[{"prefix":"p"}],"position":%P%})", "missing field `id`"},
        {R"({"type":"citation","keys":[{"id":"a","locator":1}],"position":%P%})",
         "invalid type: integer `1`, expected a string"},
        {R"({"type":"cross_ref","position":%P%})", "missing field `target`"},
        {R"({"type":"component","name":"A","isInline":false,"attributes":[],"children":[],"rawContent":null,"position":%P%})",
         "invalid type: null, expected a string"},
        {R"({"type":"component","name":"A","attributes":[],"children":[],"position":%P%})",
         "missing field `isInline`"},
        {R"({"type":"component","name":"A","isInline":false,"children":[],"position":%P%})",
         "missing field `attributes`"},
        {R"({"type":"component","name":"A","isInline":false,"attributes":["x"],"children":[],"position":%P%})",
         "invalid type: string \"x\", expected struct AttributeNode"},
        {R"({"type":"component","name":"A","isInline":false,"attributes":[{"name":"a","position":%P%}],"children":[],"position":%P%})",
         "missing field `value`"},
        {R"({"type":"component","name":"A","isInline":false,"attributes":[{"value":1,"position":%P%}],"children":[],"position":%P%})",
         "missing field `name`"},
        {R"({"type":"variable","path":"a"})", "missing field `position`"},
        {R"({"type":"error","message":"m","position":%P%})", "missing field `rawContent`"},
        // positions and points
        {R"({"type":"text","value":"","position":{"start":{"line":1,"column":1,"offset":0}}})",
         "missing field `end`"},
        {R"({"type":"text","value":"","position":{"end":5,"start":{}}})",
         "invalid type: integer `5`, expected struct Point"},
        {R"({"type":"text","value":"","position":{"end":{"line":1,"column":1,"offset":0},"start":{}}})",
         "missing field `line`"},
        {R"({"type":"text","value":"","position":{"end":{"line":1,"offset":0},"start":{}}})",
         "missing field `column`"},
        {R"({"type":"text","value":"","position":{"end":{"line":1.5,"column":1,"offset":0},"start":{}}})",
         "invalid type: floating point `1.5`, expected usize"},
        {R"({"type":"text","value":"","position":{"end":{"line":-1,"column":1,"offset":0},"start":{}}})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"type":"text","value":"","position":{"end":{"line":null,"column":1,"offset":0},"start":{}}})",
         "invalid type: null, expected usize"},
        // deep faults end the reading with their own text
        {R"({"type":"blockquote","children":[{"type":"paragraph","children":[{"type":"text","value":false,"position":%P%}],"position":%P%}],"position":%P%})",
         "invalid type: boolean `false`, expected a string"},
    };
    // Each input goes to read_node directly, so the cases test single nodes rather than whole
    // documents.
    for (const Case& c : cases) {
        auto r = read_node(parse(c.input));
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(r.error(), c.error) << c.input;
    }
}

TEST(ReadErrors, Math) {
    // Math kinds are case sensitive: "Space" is unknown, while "space" is a kind.
    const std::string unknown_kind = std::string("unknown variant `Space`, expected ") + kMathNames;
    // A space is a map with exactly one key besides "type". Having no such key, having two, or
    // adding an extra key such as "data" all fail the same way. Fixed spaces take a null ("unit")
    // value; "custom" takes a string. Enumeration fields such as "style" accept a string or a
    // one-key map with a unit value.
    const Case cases[] = {
        {R"([])", "invalid type: sequence, expected internally tagged enum MathExpr"},
        {R"(null)", "invalid type: null, expected internally tagged enum MathExpr"},
        {R"({"value":"x"})", "missing field `type`"},
        {R"({"type":0,"value":"x"})", "invalid type: integer `0`, expected variant identifier"},
        {R"({"type":"Space","thin":null})", unknown_kind.c_str()},
        {R"({"type":"space"})", "invalid value: map, expected map with a single key"},
        {R"({"type":"space","thin":null,"quad":null})",
         "invalid value: map, expected map with a single key"},
        {R"({"type":"space","thin":null,"data":1})",
         "invalid value: map, expected map with a single key"},
        {R"({"type":"space","wide":null})",
         "unknown variant `wide`, expected one of `thin`, `medium`, `thick`, `quad`, `q_quad`, "
         "`neg_thin`, `custom`"},
        {R"({"type":"space","thin":0})", "invalid type: integer `0`, expected unit"},
        {R"({"type":"space","thin":{"a":1}})", "invalid type: map, expected unit"},
        {R"({"type":"space","custom":null})", "invalid type: null, expected a string"},
        {R"({"type":"number","value":3})", "invalid type: integer `3`, expected a string"},
        {R"({"type":"ident"})", "missing field `value`"},
        {R"({"type":"operator","kind":"binary"})", "missing field `symbol`"},
        {R"({"type":"operator","symbol":"+"})", "missing field `kind`"},
        {R"({"type":"operator","symbol":"+","kind":"Binary"})",
         "unknown variant `Binary`, expected one of `binary`, `relation`, `prefix`, `postfix`, "
         "`large`, `punctuation`"},
        {R"({"type":"frac","numerator":{"type":"ident","value":"a"},"denominator":{"type":"ident","value":"b"},"style":2})",
         "invalid type: integer `2`, expected string or map"},
        {R"({"type":"frac","numerator":{"type":"ident","value":"a"},"denominator":{"type":"ident","value":"b"},"style":"Auto"})",
         "unknown variant `Auto`, expected one of `display`, `text`, `auto`"},
        {R"({"type":"frac","numerator":{"type":"ident","value":"a"},"denominator":{"type":"ident","value":"b"},"style":{"auto":null,"text":null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"type":"frac","numerator":{"type":"ident","value":"a"},"denominator":{"type":"ident","value":"b"},"style":{"auto":1}})",
         "invalid type: integer `1`, expected unit"},
        {R"({"type":"frac","numerator":{"type":"ident","value":"a"},"style":"auto"})",
         "missing field `denominator`"},
        {R"({"type":"frac"})", "missing field `numerator`"},
        {R"({"type":"sqrt","index":5,"body":{"type":"ident","value":"x"}})",
         "invalid type: integer `5`, expected internally tagged enum MathExpr"},
        {R"({"type":"sqrt","index":null})", "missing field `body`"},
        {R"({"type":"overline","body":null})",
         "invalid type: null, expected internally tagged enum MathExpr"},
        {R"({"type":"big_operator","op":"sum","limits":"limits"})",
         "invalid type: string \"sum\", expected struct MathOperator"},
        {R"({"type":"big_operator","op":{"symbol":"s"},"limits":"limits"})",
         "missing field `kind`"},
        {R"({"type":"big_operator","op":{"symbol":"s","kind":"large"}})", "missing field `limits`"},
        {R"({"type":"cases","rows":[5]})", "invalid type: integer `5`, expected struct CaseRow"},
        {R"({"type":"cases","rows":[{"condition":null}]})", "missing field `expr`"},
        {R"({"type":"cases","rows":[{"expr":{"type":"ident","value":"x"},"condition":[]}]})",
         "invalid type: sequence, expected internally tagged enum MathExpr"},
        {R"({"type":"align","rows":[[]],"numbered":true})",
         "invalid type: sequence, expected struct AlignRow"},
        {R"({"type":"align","rows":[{"label":"l"}],"numbered":true})", "missing field `cells`"},
        {R"({"type":"align","rows":[{"cells":[],"label":1}],"numbered":true})",
         "invalid type: integer `1`, expected a string"},
        {R"({"type":"align","rows":[]})", "missing field `numbered`"},
        {R"({"type":"gather","rows":[],"numbered":"no"})",
         "invalid type: string \"no\", expected a boolean"},
        {R"({"type":"matrix","rows":[5],"delimiters":"plain"})",
         "invalid type: integer `5`, expected a sequence"},
        {R"({"type":"matrix","rows":[[5]],"delimiters":"plain"})",
         "invalid type: integer `5`, expected internally tagged enum MathExpr"},
        {R"({"type":"array","columns":"lcr","rows":[]})",
         "invalid type: string \"lcr\", expected a sequence"},
        {R"({"type":"array","columns":["middle"],"rows":[]})",
         "unknown variant `middle`, expected one of `left`, `center`, `right`"},
        {R"({"type":"row","children":{}})", "invalid type: map, expected a sequence"},
        {R"({"type":"fenced","open":"paren","close":"paren"})", "missing field `body`"},
        {R"({"type":"color","color":null,"body":{"type":"ident","value":"x"}})",
         "invalid type: null, expected a string"},
        {R"({"type":"error","raw":"r"})", "missing field `message`"},
        {R"({"type":"smash","body":{"type":"ident","value":"x"},"mode":"all"})",
         "unknown variant `all`, expected one of `top`, `bottom`, `both`"},
        // "display" and "text" belong to two enumerations; each field reads its own
        {R"({"type":"style_override","style":"auto","body":{"type":"ident","value":"x"}})",
         "unknown variant `auto`, expected one of `display`, `text`, `script`, `script_script`"},
    };
    // Only read_math is exercised here. The text a math fault gives inside a document is checked
    // just below.
    for (const Case& c : cases) {
        auto r = read_math(parse(c.input));
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(r.error(), c.error) << c.input;
    }
    // A fault in a math tree fails the whole document.
    auto r = read_root(parse(
        R"({"type":"root","children":[{"type":"paragraph","children":[{"type":"math_inline","raw":"","tree":{"type":"row","children":[{"type":"sqrt","body":{"type":"number","value":1}}]},"position":%P%}],"position":%P%}],"position":%P%})"));
    // The fault is the number's integer value inside a sqrt, inside a row, inside math_inline,
    // inside a paragraph. read_root reports the number reader's text unchanged, with no path or
    // context added.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid type: integer `1`, expected a string");
}

// Reading stops at the first fault in key order, depth first; missing fields come last.
TEST(ReadErrors, CheckingOrder) {
    // In the link case "children" is fine, "position" is bad, and "url" is missing. The type fault
    // wins because present keys are all read before any missing field is looked for. In the
    // component case only "position" and "type" are present. "name" is reported because it is
    // first in field order (name, isInline, attributes, and so on). In the "Z" case, "Z" (0x5A)
    // sorts before "i" (0x69) and names no field, so it is passed over. "isInline":1 is then the
    // first bad value met.
    const Case cases[] = {
        // "children" (bad deep inside) sorts before "position" (bad): the deep fault wins
        {R"({"type":"paragraph","children":[{"type":"text","value":1,"position":%P%}],"position":1})",
         "invalid type: integer `1`, expected a string"},
        // a bad value is reported before a missing required field that comes first in field order
        {R"({"type":"link","children":[],"position":4})",
         "invalid type: integer `4`, expected struct Position"},
        // the first missing field in field order, not in key order
        {R"({"type":"component","position":%P%})", "missing field `name`"},
        {R"({"type":"code_block"})", "missing field `value`"},
        // within a list, the first bad element wins
        {R"({"type":"list","children":[{"type":"nope"},{"value":1}],"position":%P%})",
         "unknown variant `nope`, expected one of `text`, `code_inline`, `code_block`, "
         "`paragraph`, `heading`, `list`, `list_item`, `blockquote`, `thematic_break`, `html`, "
         "`table`, `table_row`, `table_cell`, `link`, `image`, `emphasis`, `strong`, "
         "`strikethrough`, `definition_list`, `definition_term`, `definition_description`, "
         "`footnote_definition`, `footnote_reference`, `math_inline`, `math_display`, `citation`, "
         "`cross_ref`, `component`, `variable`, `error`"},
        // capital letters sort before small ones: "Z" is skipped, "isInline" read before "name"
        {R"({"type":"component","isInline":1,"name":2,"Z":3})",
         "invalid type: integer `1`, expected a boolean"},
        // "end" before "start"
        {R"({"type":"text","value":"","position":{"start":1,"end":2}})",
         "invalid type: integer `2`, expected struct Point"},
    };
    // The same assert-then-compare loop as above, here for node checking order.
    for (const Case& c : cases) {
        auto r = read_node(parse(c.input));
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(r.error(), c.error) << c.input;
    }
    // In the first frac case "denominator" sorts first, so its 3 is reported rather than style's
    // 1. In the second, "numerator" is read before the missing "denominator" is noticed. For
    // big_operator, "op" sorts before "upper", and both hold bad values. For operator, "kind"
    // sorts before "symbol", so the unknown variant beats symbol's bad integer.
    const Case math[] = {
        // "denominator" < "numerator" < "style"
        {R"({"type":"frac","style":1,"numerator":2,"denominator":3})",
         "invalid type: integer `3`, expected internally tagged enum MathExpr"},
        {R"({"type":"frac","style":1,"numerator":2})",
         "invalid type: integer `2`, expected internally tagged enum MathExpr"},
        {R"({"type":"big_operator","upper":1,"op":2})",
         "invalid type: integer `2`, expected struct MathOperator"},
        {R"({"type":"operator","symbol":1,"kind":"x"})",
         "unknown variant `x`, expected one of `binary`, `relation`, `prefix`, `postfix`, `large`, "
         "`punctuation`"},
    };
    // Math checking order is read through read_math, so the faults come from the math reader
    // alone.
    for (const Case& c : math) {
        auto r = read_math(parse(c.input));
        ASSERT_FALSE(r) << c.input;
        EXPECT_EQ(r.error(), c.error) << c.input;
    }
}

TEST(ReadErrors, AttributeValuesNeverFail) {
    // Every JSON value is an attribute value; objects are variables only with a string path
    // and a readable position.
    struct AttrCase {
        const char* value;
        AttributeValue::Kind kind;
    };
    // An object turns into a variable only when "path" is a string and "position" reads as a
    // position. Extra keys, such as "x", do not stop it. Any other object, including one whose
    // position fails to read, falls back to a plain object without failing the node.
    const AttrCase cases[] = {
        {"null", AttributeValue::NullKind},
        {"true", AttributeValue::BoolKind},
        {"5", AttributeValue::NumberKind},
        {"-5", AttributeValue::NumberKind},
        {"0.5", AttributeValue::NumberKind},
        {"\"x\"", AttributeValue::StringKind},
        {"[1]", AttributeValue::ArrayKind},
        {"{}", AttributeValue::ObjectKind},
        {R"({"path":"title","position":%P%})", AttributeValue::VariableKind},
        {R"({"path":"title","position":%P%,"x":1})", AttributeValue::VariableKind},
        {R"({"path":"title"})", AttributeValue::ObjectKind},
        {R"({"path":1,"position":%P%})", AttributeValue::ObjectKind},
        {R"({"path":"t","position":{"start":{}}})", AttributeValue::ObjectKind},
        {R"({"path":"t","position":5})", AttributeValue::ObjectKind},
    };
    // Each value is placed in a component's one attribute, since attribute values are only read as
    // part of a component node.
    for (const AttrCase& c : cases) {
        const std::string node =
            std::string(
                R"({"type":"component","name":"A","isInline":false,"attributes":[{"name":"a","value":)") +
            c.value + R"(,"position":%P%}],"children":[],"position":%P%})";
        auto r = read_node(parse(node));
        // On failure the node's error text is printed next to the value that caused it.
        ASSERT_TRUE(r) << c.value << ": " << r.error();
        EXPECT_EQ(r->as<ComponentNode>().attributes[0].value.kind(), c.kind) << c.value;
    }
}

}  // namespace
