// The written form of trees built in memory: key order, left-out and null optional fields.
#include <gtest/gtest.h>

#include "ovra_ast/dict.hpp"

using namespace ovra_ast;

namespace {

const Position kPos{{1, 2, 3}, {4, 5, 6}};
const char* kPosText =
    R"({"end":{"column":5,"line":4,"offset":6},"start":{"column":2,"line":1,"offset":3}})";

// Replaces every "%P%" with kPosText. Each search starts again from the front, which ends because
// kPosText holds no "%P%".
std::string with_pos(std::string s) {
    for (std::size_t at; (at = s.find("%P%")) != std::string::npos;) s.replace(at, 3, kPosText);
    return s;
}

// An empty root still writes children as [] and frontmatter as null, not leaving those keys out.
TEST(Write, EmptyRoot) {
    Root root;
    root.position = kPos;
    EXPECT_EQ(to_compact_json(write_root(root)),
              with_pos(R"({"children":[],"frontmatter":null,"position":%P%,"type":"root"})"));
}

// Each case pairs a node with its expected compact text, keys sorted. Among the cases, empty
// fields can be written as [], "" or null, or left out: a nullopt language on inline code and a
// nullopt key field on a citation leave no key.
TEST(Write, DocumentNodes) {
    struct Case {
        Node node;
        const char* text;
    };
    // Nothing is set on this component but its name and position. Its output still carries
    // attributes [], children [] and isInline false, yet has no rawContent key.
    ComponentNode self_closing;
    self_closing.name = "Toc";
    self_closing.position = kPos;
    // A heading without an id leaves the "id" key out. The heading below, with id "hi", writes it
    // between depth and position.
    StandardBlockNode heading;
    heading.depth = 2;
    heading.position = kPos;
    heading.children.push_back(Node::text("Hi", kPos));
    StandardBlockNode slugged;
    slugged.depth = 1;
    slugged.id = "hi";
    slugged.position = kPos;
    // The error case keeps rawContent "" in its output, and the empty footnote reference keeps
    // children []. Fields that are present but empty are written, unlike the optional fields left
    // out.
    Case cases[] = {
        {Node::text("a", kPos), R"({"position":%P%,"type":"text","value":"a"})"},
        {Node(ErrorNode{"Unclosed tag <A>", "", kPos}),
         R"({"message":"Unclosed tag <A>","position":%P%,"rawContent":"","type":"error"})"},
        {Node(NodeKind::FootnoteReference, FootnoteNode{"1", {}, kPos}),
         R"({"children":[],"label":"1","position":%P%,"type":"footnote_reference"})"},
        {Node(std::move(self_closing)),
         R"({"attributes":[],"children":[],"isInline":false,"name":"Toc","position":%P%,"type":"component"})"},
        {Node(NodeKind::Heading, std::move(heading)),
         R"({"children":[{"position":%P%,"type":"text","value":"Hi"}],"depth":2,"position":%P%,"type":"heading"})"},
        {Node(NodeKind::Heading, std::move(slugged)),
         R"({"children":[],"depth":1,"id":"hi","position":%P%,"type":"heading"})"},
        {Node(CodeInlineNode{"x", std::nullopt, kPos}),
         R"({"position":%P%,"type":"code_inline","value":"x"})"},
        {Node(MathDisplayNode{"", MathExpr{}, std::nullopt, kPos}),
         R"({"position":%P%,"raw":"","tree":{"children":[],"type":"row"},"type":"math_display"})"},
        {Node(CitationNode{{CitationKey{"k", std::nullopt, "p. 1"}}, kPos}),
         R"({"keys":[{"id":"k","locator":"p. 1"}],"position":%P%,"type":"citation"})"},
    };
    // Each case's %P% markers are filled in before the comparison.
    for (Case& c : cases) EXPECT_EQ(to_compact_json(write_node(c.node)), with_pos(c.text));
}

// Each attribute value is written as plain JSON rather than tagged by kind. Null stays null, and
// unsigned 5, signed -5 and 0.5 each keep their numeric form. A variable becomes an object holding
// its path and its own position.
TEST(Write, AttributeValuesAreBare) {
    ComponentNode c;
    c.name = "A";
    c.attributes.push_back(AttributeNode{"n", AttributeValue::null(), kPos});
    c.attributes.push_back(
        AttributeNode{"u", AttributeValue::number(Json(std::uint64_t{5})), kPos});
    c.attributes.push_back(
        AttributeNode{"i", AttributeValue::number(Json(std::int64_t{-5})), kPos});
    c.attributes.push_back(AttributeNode{"d", AttributeValue::number(Json(0.5)), kPos});
    // The object is parsed with "b" before "a" and comes out as {"a":2,"b":1}, so nested keys are
    // sorted too.
    c.attributes.push_back(
        AttributeNode{"o", AttributeValue::object(Json::parse(R"({"b":1,"a":2})")), kPos});
    c.attributes.push_back(
        AttributeNode{"v", AttributeValue::variable(VariableNode{"user.name", kPos}), kPos});
    c.rawContent = "x";
    c.position = kPos;
    const std::string out = to_compact_json(write_node(Node(std::move(c))));
    EXPECT_EQ(
        out,
        with_pos(
            R"({"attributes":[{"name":"n","position":%P%,"value":null},{"name":"u","position":%P%,"value":5},)"
            R"({"name":"i","position":%P%,"value":-5},{"name":"d","position":%P%,"value":0.5},)"
            R"({"name":"o","position":%P%,"value":{"a":2,"b":1}},{"name":"v","position":%P%,"value":{"path":"user.name","position":%P%}}],)"
            R"("children":[],"isInline":false,"name":"A","position":%P%,"rawContent":"x","type":"component"})"));
}

// Math expressions carry no position, so the expected texts are compared without substitution. A
// null boxed child (nullptr) is written as null, not left out.
TEST(Write, MathForms) {
    using M = MathExpr;
    struct Case {
        MathExpr expr;
        const char* text;
    };
    // A cases row's nullopt condition is written as "condition":null.
    M::Cases cases_kind;
    cases_kind.rows.push_back(CaseRow{M::Ident{"a"}, std::nullopt});
    // An align row's nullopt label leaves the "label" key out, while "eq" is written; numbered
    // defaults to false.
    M::Align align;
    align.rows.push_back(AlignRow{{}, std::nullopt});
    align.rows.push_back(AlignRow{{}, "eq"});
    Case cases[] = {
        {M::Frac{box(M::Ident{"a"}), box(M::Ident{"b"}), FracStyle::Display},
         R"({"denominator":{"type":"ident","value":"b"},"numerator":{"type":"ident","value":"a"},"style":"display","type":"frac"})"},
        {MathOperator{"+", OperatorKind::Binary},
         R"({"kind":"binary","symbol":"+","type":"operator"})"},
        {MathSpace{MathSpace::Thin, ""}, R"({"thin":null,"type":"space"})"},
        {MathSpace{MathSpace::Custom, "3pt"}, R"({"custom":"3pt","type":"space"})"},
        {M::Sqrt{nullptr, box(M::Number{"2"})},
         R"({"body":{"type":"number","value":"2"},"index":null,"type":"sqrt"})"},
        {std::move(cases_kind),
         R"({"rows":[{"condition":null,"expr":{"type":"ident","value":"a"}}],"type":"cases"})"},
        {std::move(align),
         R"({"numbered":false,"rows":[{"cells":[]},{"cells":[],"label":"eq"}],"type":"align"})"},
        {M::BigOperator{MathOperator{"∑", OperatorKind::Large}, LimitStyle::DisplayLimits, nullptr,
                        nullptr},
         R"({"limits":"display_limits","lower":null,"op":{"kind":"large","symbol":"∑"},"type":"big_operator","upper":null})"},
        {M::Overbrace{box(M::Ident{"x"}), nullptr},
         R"({"annotation":null,"body":{"type":"ident","value":"x"},"type":"overbrace"})"},
        {M::Error{"", "empty"}, R"({"message":"empty","raw":"","type":"error"})"},
    };
    for (Case& c : cases) EXPECT_EQ(to_compact_json(write_math(c.expr)), c.text);
}

}  // namespace
