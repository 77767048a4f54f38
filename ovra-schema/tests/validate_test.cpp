// Component validation: each rule, its message and its severity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entered_kinds.hpp"
#include "ovra_schema/validate.hpp"
#include "timing.hpp"

using namespace ovra_ast;
using ovra_schema::Diagnostic;
using ovra_schema::Schema;
using ovra_schema::Severity;

namespace {

// A one-column span on one line. Diagnostics report the line and column of a node's start point,
// and the expectations below rely on that.
Position at(std::uint64_t line, std::uint64_t column) {
    return Position{Point{line, column, 0}, Point{line, column + 1, 1}};
}

AttributeNode attr(std::string name, AttributeValue value, std::uint64_t line = 1,
                   std::uint64_t column = 1) {
    return AttributeNode{std::move(name), std::move(value), at(line, column)};
}

// Pushes each argument in order with a fold expression and forwards it, so moved nodes are moved
// in; an initializer list could only copy its elements out.
template <class... Kids>
std::vector<Node> list(Kids&&... kids) {
    std::vector<Node> v;
    (v.push_back(std::forward<Kids>(kids)), ...);
    return v;
}

// A component at the given line and column; with the defaults it has no attributes, no children
// and sits at 1:1.
Node comp(std::string name, std::vector<AttributeNode> attrs = {}, std::vector<Node> kids = {},
          std::uint64_t line = 1, std::uint64_t column = 1) {
    ComponentNode c;
    c.name = std::move(name);
    c.attributes = std::move(attrs);
    c.children = std::move(kids);
    c.position = at(line, column);
    return Node(std::move(c));
}

Node text(std::string s) { return Node::text(std::move(s), at(1, 1)); }

Root root_of(std::vector<Node> kids) {
    Root r;
    r.children = std::move(kids);
    return r;
}

// When the reader rejects a schema, this records a non-fatal failure with the reader's message and
// yields a default Schema. The test then goes on, and its own expectations report what differs.
Schema schema_of(const char* json) {
    auto r = ovra_schema::read_schema(Json::parse(json));
    if (!r) {
        ADD_FAILURE() << r.error();
        return Schema{};
    }
    Schema s = std::move(*r);
    return s;
}

// One expected diagnostic; line and column are the position the diagnostic reports.
struct Expect {
    Severity severity;
    std::string message;
    std::string component;
    std::uint64_t line;
    std::uint64_t column;
};

// Compares entries by position, so each test also fixes the order in which diagnostics are
// emitted. The size assertion returns from the helper before any indexing when the counts differ,
// and each check streams the index to name the failing entry.
void expect_diagnostics(const std::vector<Diagnostic>& got, const std::vector<Expect>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].severity, want[i].severity) << i;
        EXPECT_EQ(got[i].message, want[i].message) << i;
        EXPECT_EQ(got[i].component, want[i].component) << i;
        EXPECT_EQ(got[i].line, want[i].line) << i;
        EXPECT_EQ(got[i].column, want[i].column) << i;
    }
}

using ovra_schema::validate::validate;
constexpr auto E = Severity::Error;
constexpr auto W = Severity::Warning;

// Card covers each prop type once. The tests below show that an enum without values accepts any
// string and one with empty values rejects every string. They also show that Card's own `count`
// takes precedence over the global one, and that the required global `id` is not reported missing.
// Icon must have no children, Tabs accepts only Tab, and Empty accepts no component children.
const char* kCardSchema = R"({
  "components": {
    "Card": {
      "props": {
        "title": {"type": "string", "required": true},
        "count": {"type": "number"},
        "open": {"type": "boolean"},
        "size": {"type": "enum", "values": ["sm", "lg"]},
        "free": {"type": "enum"},
        "none": {"type": "enum", "values": []},
        "data": {"type": "object"},
        "items": {"type": "array"},
        "bound": {"type": "variable"},
        "anything": {"type": "any"}
      }
    },
    "Icon": {"props": {}, "self_closing": true},
    "Tabs": {"props": {}, "allowed_children": ["Tab"]},
    "Tab": {"props": {}},
    "Empty": {"props": {}, "allowed_children": []}
  },
  "global_props": [["id", {"type": "string", "required": true}], ["count", {"type": "string"}]]
})";

}  // namespace

TEST(Validate, SeverityNames) {
    EXPECT_EQ(ovra_schema::severity_name(Severity::Error), "error");
    EXPECT_EQ(ovra_schema::severity_name(Severity::Warning), "warning");
}

// A strict schema still has nothing to say about a tree with no components, nor about an empty
// root.
TEST(Validate, TreeWithoutComponentsGivesNothing) {
    Schema s = schema_of(R"({"components": {}, "strict": true})");
    auto root = root_of(list(Node::block(NodeKind::Paragraph, list(text("hi")), at(1, 1))));
    EXPECT_TRUE(validate(root, s).empty());
    EXPECT_TRUE(validate(Root{}, s).empty());
}

// Each attribute gets its own column, starting at 10, so the column of each diagnostic names the
// attribute that caused it. Attributes that pass produce nothing, so the expected list skips their
// columns.
TEST(Validate, AttributeValuesAgainstEveryPropType) {
    Schema s = schema_of(kCardSchema);
    const auto var = AttributeValue::variable(VariableNode{"user.name", at(9, 9)});
    std::vector<AttributeNode> attrs;
    std::uint64_t col = 10;
    auto add = [&](const char* name, AttributeValue v) {
        attrs.push_back(attr(name, std::move(v), 2, col++));
    };
    add("title", AttributeValue::string("ok"));            // 10 passes
    add("count", AttributeValue::number(Json(5u)));        // 11 own prop wins over the global one
    add("open", AttributeValue::null());                   // 12 type error
    add("size", AttributeValue::string("md"));             // 13 enum error
    add("size", AttributeValue::number(Json(-1)));         // 14 type error, no enum error
    add("free", AttributeValue::string("whatever"));       // 15 passes without values
    add("none", AttributeValue::string(""));               // 16 empty values reject all
    add("data", AttributeValue::array(Json::array()));     // 17 type error
    add("items", AttributeValue::object(Json::object()));  // 18 type error
    add("bound", AttributeValue::string("x"));             // 19 variable expects a reference
    add("bound", var);                                     // 20 passes
    add("count", var);                                     // 21 passes
    add("size", var);                                      // 22 passes
    add("anything", AttributeValue::boolean(true));        // 23 passes
    add("mystery", AttributeValue::number(Json(1.5)));     // 24 unknown: warning only
    add("id", AttributeValue::boolean(false));             // 25 global prop type error
    add("title", AttributeValue::boolean(true));           // 26 a repeated name is examined again
    auto root = root_of(list(comp("Card", std::move(attrs), {}, 2, 3)));
    expect_diagnostics(
        validate(root, s),
        {
            {E, "prop `open` on <Card> expects boolean, got null", "Card", 2, 12},
            {E, "prop `size` on <Card> must be one of [sm, lg], got \"md\"", "Card", 2, 13},
            {E, "prop `size` on <Card> expects string (enum), got number", "Card", 2, 14},
            {E, "prop `none` on <Card> must be one of [], got \"\"", "Card", 2, 16},
            {E, "prop `data` on <Card> expects object, got array", "Card", 2, 17},
            {E, "prop `items` on <Card> expects array, got object", "Card", 2, 18},
            {E, "prop `bound` on <Card> expects variable, got string", "Card", 2, 19},
            {W, "unknown prop `mystery` on <Card>", "Card", 2, 24},
            {E, "prop `id` on <Card> expects string, got boolean", "Card", 2, 25},
            {E, "prop `title` on <Card> expects string, got boolean", "Card", 2, 26},
        });
}

// A `variable` prop accepts only a variable reference, so every literal kind fails and the message
// ends with that kind's name.
TEST(Validate, ValueKindNamesInTypeErrors) {
    Schema s = schema_of(R"({"components": {"C": {"props": {"v": {"type": "variable"}}}}})");
    struct Case {
        AttributeValue value;
        const char* kind;
    };
    std::vector<Case> cases;
    cases.push_back({AttributeValue::null(), "null"});
    cases.push_back({AttributeValue::boolean(true), "boolean"});
    cases.push_back({AttributeValue::number(Json(0.5)), "number"});
    cases.push_back({AttributeValue::string("s"), "string"});
    cases.push_back({AttributeValue::array(Json::array({1})), "array"});
    cases.push_back({AttributeValue::object(Json::object()), "object"});
    // Each value is moved out of its case into a one-attribute tree of its own, so exactly one
    // diagnostic is expected per case.
    for (auto& c : cases) {
        auto root = root_of(list(comp("C", {attr("v", std::move(c.value))})));
        auto d = validate(root, s);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].message, std::string("prop `v` on <C> expects variable, got ") + c.kind);
    }
}

TEST(Validate, ComponentChecksInOrderAtComponentStart) {
    Schema s = schema_of(R"({
    "components": {
      "Box": {"props": {"b": {"type": "any", "required": true}, "a": {"type": "any", "required": true},
                        "c": {"type": "any", "required": true}},
              "self_closing": true},
      "Outer": {"props": {}, "allowed_children": ["Other"]}
    }
  })");
    // Not allowed, then self-closing, then missing props, then attributes; children after.
    Node box = comp("Box",
                    {attr("c", AttributeValue::null()), attr("z", AttributeValue::null(), 5, 6),
                     attr("c", AttributeValue::null())},
                    list(text("x"), comp("Unknown", {}, {}, 7, 1)), 4, 2);
    // Outer's allowed list names only Other, so Box is rejected as a child. Box then fails the
    // self-closing rule and lacks `a` and `b`, reported with `a` first although `b` comes first in
    // the schema text. `z` is unknown at its own 5:6. The repeated `c` passes both times, and
    // neither child of Box produces anything under this non-strict schema.
    auto root = root_of(list(comp("Outer", {}, list(std::move(box)), 3, 1)));
    auto d = validate(root, s);
    expect_diagnostics(d, {
                              {E, "<Box> is not allowed as a child here", "Box", 4, 2},
                              {E, "<Box> must be self-closing (no children)", "Box", 4, 2},
                              {E, "missing required prop `a`", "Box", 4, 2},
                              {E, "missing required prop `b`", "Box", 4, 2},
                              {W, "unknown prop `z` on <Box>", "Box", 5, 6},
                          });
}

// Mystery has no schema, so neither its null `p` nor its children are looked at: the Known inside
// it lacks `p` but goes unreported. Only the top-level Known at 6:1 is checked. The strict schema
// adds just the unknown-component error for Mystery itself.
TEST(Validate, UnknownComponentsStopTheDescent) {
    const char* lax =
        R"({"components": {"Known": {"props": {"p": {"type": "string", "required": true}}}}})";
    const char* strict =
        R"({"strict": true, "components": {"Known": {"props": {"p": {"type": "string", "required": true}}}}})";
    auto make = [] {
        return root_of(list(comp("Mystery", {attr("p", AttributeValue::null())},
                                 list(comp("Known"), comp("Other")), 2, 4),
                            comp("Known", {}, {}, 6, 1)));
    };
    expect_diagnostics(validate(make(), schema_of(lax)),
                       {{E, "missing required prop `p`", "Known", 6, 1}});
    expect_diagnostics(validate(make(), schema_of(strict)),
                       {{E, "unknown component <Mystery>", "Mystery", 2, 4},
                        {E, "missing required prop `p`", "Known", 6, 1}});
}

// Tab passes the allowed list but has no schema here, so it is only unknown. Pane fails both
// checks, and its not-allowed error comes before its unknown one.
TEST(Validate, NotAllowedComesBeforeUnknown) {
    Schema s = schema_of(
        R"({"strict": true, "components": {"Tabs": {"props": {}, "allowed_children": ["Tab"]}}})");
    auto root = root_of(
        list(comp("Tabs", {}, list(comp("Tab", {}, {}, 2, 1), comp("Pane", {}, {}, 3, 1)))));
    expect_diagnostics(validate(root, s),
                       {
                           {E, "unknown component <Tab>", "Tab", 2, 1},
                           {E, "<Pane> is not allowed as a child here", "Pane", 3, 1},
                           {E, "unknown component <Pane>", "Pane", 3, 1},
                       });
}

// Tabs' list applies only to its direct component children. The Icon at 3:1 is rejected, but the
// Icon inside the paragraph at 4:1 and the one inside a Tab at 5:1 are not, and the paragraph
// itself is not checked against the list. Empty's empty list rejects the Tab at 6:1 yet lets text
// through.
TEST(Validate, AllowedListsReachDirectChildrenOnly) {
    Schema s = schema_of(kCardSchema);
    auto id = [] { return std::vector<AttributeNode>{attr("id", AttributeValue::string("x"))}; };
    auto root = root_of(list(
        comp("Icon", id(), {}, 1, 1),  // top level: no allowed list applies
        comp("Tabs", id(),
             list(comp("Tab", id(), {}, 2, 1), comp("Icon", id(), {}, 3, 1),
                  Node::block(NodeKind::Paragraph, list(comp("Icon", id(), {}, 4, 1)), at(4, 1)),
                  comp("Tab", id(), list(comp("Icon", id(), {}, 5, 1)), 5, 1)),
             1, 1),
        comp("Empty", id(), list(comp("Tab", id(), {}, 6, 1)), 6, 1),
        comp("Empty", id(), list(text("just text")), 7, 1)));
    expect_diagnostics(validate(root, s),
                       {
                           {E, "<Icon> is not allowed as a child here", "Icon", 3, 1},
                           {E, "<Tab> is not allowed as a child here", "Tab", 6, 1},
                       });
}

// Two `title` attributes raise no duplicate error, and the Card lacks the globally required `id`
// without any report.
TEST(Validate, RequiredPropsAndGlobalProps) {
    Schema s = schema_of(kCardSchema);
    // Given twice passes; a required global prop is never reported missing.
    auto root = root_of(list(comp("Card", {attr("title", AttributeValue::string("a")),
                                           attr("title", AttributeValue::string("b"))})));
    EXPECT_TRUE(validate(root, s).empty());
    // The first global pair with an equal name wins.
    Schema dup = schema_of(R"({"components": {"C": {"props": {}}},
      "global_props": [["g", {"type": "number"}], ["g", {"type": "string"}]]})");
    // With two global `g` entries, the number type of the first one is applied, so a string fails.
    auto d = validate(root_of(list(comp("C", {attr("g", AttributeValue::string("s"))}))), dup);
    expect_diagnostics(d, {{E, "prop `g` on <C> expects number, got string", "C", 1, 1}});
}

// Icon has no children and its `id` is a string, so nothing is reported.
TEST(Validate, SelfClosingWithoutChildrenPasses) {
    Schema s = schema_of(kCardSchema);
    EXPECT_TRUE(validate(root_of(list(comp("Icon", {attr("id", AttributeValue::string("i"))}))), s)
                    .empty());
}

// Under a strict schema with no components every X is unknown, so each one that validation reaches
// yields one diagnostic. The lines number the containers in the order they are added.
TEST(Validate, ContainersAreEnteredExceptFootnoteReferences) {
    Schema s = schema_of(R"({"strict": true, "components": {}})");
    auto bad = [](std::uint64_t line) { return comp("X", {}, {}, line, 1); };
    std::vector<Node> kids;
    std::uint64_t line = 1;
    for (NodeKind k : {NodeKind::Paragraph, NodeKind::Heading, NodeKind::List, NodeKind::ListItem,
                       NodeKind::Blockquote, NodeKind::ThematicBreak, NodeKind::Html,
                       NodeKind::Table, NodeKind::TableRow, NodeKind::TableCell, NodeKind::Emphasis,
                       NodeKind::Strong, NodeKind::Strikethrough, NodeKind::DefinitionList,
                       NodeKind::DefinitionTerm, NodeKind::DefinitionDescription}) {
        kids.push_back(Node::block(k, list(bad(line)), at(line, 1)));
        ++line;
    }
    LinkNode link;
    link.children = list(bad(line++));
    kids.push_back(Node(std::move(link)));
    ImageNode image;
    image.children = list(bad(line++));
    kids.push_back(Node(std::move(image)));
    kids.push_back(
        Node(NodeKind::FootnoteDefinition, FootnoteNode{"1", list(bad(line++)), at(1, 1)}));
    kids.push_back(Node(NodeKind::FootnoteReference, FootnoteNode{"1", list(bad(99)), at(1, 1)}));
    auto d = validate(root_of(std::move(kids)), s);
    ASSERT_EQ(d.size(), 19u);
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_EQ(d[i].line, i + 1);
        EXPECT_EQ(d[i].message, "unknown component <X>");
    }
}

// Called with an allowed list, validate_component checks the component itself against the list and
// then its required props: Card is not allowed and lacks `title`. validate_nodes applies the list
// to each node given: Tab passes and, without strict, is not reported as unknown, while Pane is
// rejected. Both calls append to the same `out` in call order.
TEST(Validate, ValidateComponentAndNodesEntryPoints) {
    Schema s = schema_of(kCardSchema);
    std::vector<Diagnostic> out;
    std::vector<std::string> allowed{"Tab"};
    Node card = comp("Card", {attr("id", AttributeValue::string("x"))}, {}, 3, 3);
    ovra_schema::validate::validate_component(card.as<ComponentNode>(), s, out, &allowed);
    ovra_schema::validate::validate_nodes(
        list(comp("Tab", {}, {}, 4, 1), comp("Pane", {}, {}, 4, 4)), s, out, &allowed);
    expect_diagnostics(out, {
                                {E, "<Card> is not allowed as a child here", "Card", 3, 3},
                                {E, "missing required prop `title`", "Card", 3, 3},
                                {E, "<Pane> is not allowed as a child here", "Pane", 4, 4},
                            });
}

// With 100000 levels, the test expects validation to finish and to report only the bottom of each
// tree.
TEST(Validate, DeeplyNestedTreesAreSafe) {
    Schema s = schema_of(
        R"({"components": {"Box": {"props": {}, "allowed_children": ["Box"]}}, "strict": true})");
    constexpr int kDepth = 100000;
    // Components directly inside components, each allowed, with one unknown at the bottom.
    Node inner = comp("Nope", {}, {}, kDepth + 1, 1);
    for (int i = kDepth; i >= 1; --i) inner = comp("Box", {}, list(std::move(inner)), i, 1);
    auto d = validate(root_of(list(std::move(inner))), s);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].message, "<Nope> is not allowed as a child here");
    EXPECT_EQ(d[1].message, "unknown component <Nope>");
    EXPECT_EQ(d[1].line, static_cast<std::uint64_t>(kDepth + 1));

    // Alternating blocks and components.
    Node deep = comp("Nope");
    // With `i` even the wrapper is a blockquote, so the first wrapper around Nope (i = 0) is a
    // blockquote and no allowed list reaches Nope; only its unknown error remains. The last
    // wrapper (i = 99999) is a Box at the top.
    for (int i = 0; i < kDepth; ++i)
        deep = (i % 2) ? comp("Box", {}, list(std::move(deep)))
                       : Node::block(NodeKind::Blockquote, list(std::move(deep)), at(1, 1));
    d = validate(root_of(list(std::move(deep))), s);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].message, "unknown component <Nope>");
}

TEST(ValidateTiming, LargeSchemasAndComponentsScaleLinearly) {
    // Required props, global props, allowed children and enum values all grow with n, as do the
    // attributes and children of the one component; any per-item scan would be quadratic.
    auto run = [](int n) {
        // The schema has n of each kind of item: required `p` props of any type, allowed children
        // K, enum values v and string globals g.
        Json schema = Json::object();
        Json& c = schema["components"]["C"];
        c["props"] = Json::object();
        c["allowed_children"] = Json::array();
        Json values = Json::array();
        for (int i = 0; i < n; ++i) {
            c["props"]["p" + std::to_string(i)] = {{"type", "any"}, {"required", true}};
            c["allowed_children"].push_back("K" + std::to_string(i));
            values.push_back("v" + std::to_string(i));
            schema["global_props"].push_back(
                Json::array({"g" + std::to_string(i), {{"type", "string"}}}));
        }
        c["props"]["e"] = {{"type", "enum"}, {"values", values}};
        auto read = ovra_schema::read_schema(schema);
        EXPECT_TRUE(read);
        std::vector<AttributeNode> attrs;
        std::vector<Node> kids;
        // Attributes and children come in the reverse of schema order. Every `p` passes as any,
        // every `g` is a string and every `e` names a listed value, so the only attribute error is
        // the final `e` of "none". Under this non-strict schema the K children pass, and only
        // Stranger is rejected by the allowed list.
        for (int i = n - 1; i >= 0; --i) {
            attrs.push_back(attr("p" + std::to_string(i), AttributeValue::null()));
            attrs.push_back(attr("g" + std::to_string(i), AttributeValue::string("s")));
            attrs.push_back(attr("e", AttributeValue::string("v" + std::to_string(i))));
            kids.push_back(comp("K" + std::to_string(i)));
        }
        attrs.push_back(attr("e", AttributeValue::string("none")));
        kids.push_back(comp("Stranger"));
        auto root = root_of(list(comp("C", std::move(attrs), std::move(kids))));
        std::vector<Diagnostic> d;
        // Only the validate call is timed; building the schema and the tree is not.
        const double took = timing::seconds([&] { d = validate(root, *read); });
        EXPECT_EQ(d.size(), 2u);  // the enum miss and the stranger
        return took;
    };
    EXPECT_TRUE(timing::scales_linearly(2000, run));
}

// Which kinds' children validation enters, against its column of the hand-written table: an
// unknown component as the probe is reported under a strict schema only where it is reached. A
// component is entered only when its schema is known.
TEST(Validate, EnteredKinds) {
    // Each row wraps an unknown Probe in a node of its kind. One diagnostic means validation
    // reached the Probe and none means it did not, which must match the row's Validate column.
    const Schema s = schema_of(R"({"strict": true, "components": {"Known": {"props": {}}}})");
    for (const entered_kinds::Row& row : entered_kinds::kTable) {
        SCOPED_TRACE(std::string(node_kind_name(row.kind)));
        const auto diagnostics =
            validate(root_of(list(entered_kinds::node_holding(row.kind, list(comp("Probe"))))), s);
        EXPECT_EQ(diagnostics.size(), row.entered[entered_kinds::Validate] == 1 ? 1u : 0u);
    }
    // A component named Mystery has no schema, so only it is reported and the Probe inside is not
    // reached.
    const auto unknown = validate(root_of(list(entered_kinds::node_holding(
                                      NodeKind::Component, list(comp("Probe")), "Mystery"))),
                                  s);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].component, "Mystery");
}
