// The walk over a tree and its text collection: which kinds it enters, and in what order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders.hpp"
#include "entered_kinds.hpp"
#include "ovra_transform/transform.hpp"
#include "ovra_transform/transforms/slug.hpp"
#include "ovra_transform/transforms/toc.hpp"

using namespace builders;
using ovra_transform::collect_text;
using ovra_transform::walk;

TEST(Walk, EmptyListVisitsNothing) {
    int calls = 0;
    // An empty list calls the callback zero times and collects an empty string.
    walk({}, [&](const Node&) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(collect_text({}), "");
}

TEST(Walk, PreOrderDocumentOrder) {
    auto nodes =
        list(block(NodeKind::Paragraph, list(text("a"), link("u", list(text("b"))), text("c"))),
             comp("C", list(block(NodeKind::Heading, list(text("d"))))), text("e"));
    std::vector<std::string> seen;
    walk(nodes, [&](const Node& n) {
        std::string s(n.kind_name());
        if (auto* t = n.get_if<TextNode>()) s += ":" + t->value;
        seen.push_back(s);
    });
    // Pre-order: each node comes before its children, and the children of links and components are
    // visited left to right before the next sibling.
    EXPECT_EQ(seen, (std::vector<std::string>{"paragraph", "text:a", "link", "text:b", "text:c",
                                              "component", "heading", "text:d", "text:e"}));
}

TEST(Walk, EntersEveryKindWithChildrenButFootnoteReferences) {
    std::vector<Node> nodes;
    // Builds one block of each kind that is_standard_block_kind accepts, each holding a single
    // "x".
    for (std::size_t k = 0; k < kNodeKindCount; ++k) {
        auto kind = static_cast<NodeKind>(k);
        if (is_standard_block_kind(kind)) nodes.push_back(block(kind, list(text("x"))));
    }
    nodes.push_back(link("u", list(text("x"))));
    ImageNode image;
    image.children = list(text("x"));
    nodes.push_back(Node(std::move(image)));
    nodes.push_back(Node(NodeKind::FootnoteDefinition, FootnoteNode{"1", list(text("x")), at(1)}));
    nodes.push_back(comp("C", list(text("x"))));
    // The footnote reference holds "NOT", which must not appear: every other node built here adds
    // one "x", and references are not entered.
    nodes.push_back(Node(NodeKind::FootnoteReference, FootnoteNode{"1", list(text("NOT")), at(1)}));
    EXPECT_EQ(collect_text(nodes), std::string(20, 'x'));
}

TEST(Walk, CollectTextTakesOnlyTextNodes) {
    MathNode math;
    math.raw = "x^2";
    ComponentNode c;
    c.name = "C";
    c.rawContent = "raw";
    c.attributes.push_back(AttributeNode{"a", AttributeValue::string("attr"), at(1)});
    c.children = list(text("in-component"));
    // Each non-text string here sits somewhere other than a Text node: inline code, code block,
    // math, citation key, cross-reference target, variable, error, link URL, component raw content
    // and attribute. None of them is collected.
    auto nodes =
        list(heading(2, list(text("word "), code("code"), text(" word"))),
             Node(CodeBlockNode{"block", {}, {}, {}, {}, {}, {}, {}, at(1)}), Node(std::move(math)),
             Node(CitationNode{{CitationKey{"key", {}, {}}}, at(1)}),
             Node(CrossRefNode{"target", at(1)}), Node(VariableNode{"var", at(1)}),
             Node(ErrorNode{"msg", "raw", at(1)}), link("http://url", list(text("|link"))),
             Node(std::move(c)), text("\n"));
    // The Text values are joined with nothing between them: "word ", " word", "|link",
    // "in-component" and "\n".
    EXPECT_EQ(collect_text(nodes), "word  word|linkin-component\n");
}

TEST(Walk, DeepNestingIsSafe) {
    constexpr int kDepth = 100000;
    Node deep = text("bottom");
    // The wrappers cycle through component, list item and link. Each component adds a "." sibling
    // after the wrapped node, and components appear at i = 0, 3, …, 99999, which is 33334 of them,
    // (kDepth + 2) / 3.
    for (int i = 0; i < kDepth; ++i)
        deep = (i % 3 == 0)   ? comp("C", list(std::move(deep), text(".")))
               : (i % 3 == 1) ? block(NodeKind::ListItem, list(std::move(deep)))
                              : link("u", list(std::move(deep)));
    auto nodes = list(std::move(deep));
    std::size_t count = 0;
    walk(nodes, [&](const Node&) { ++count; });
    // 100000 wrappers, the bottom text and 33334 dots give 133335 visits.
    EXPECT_EQ(count, static_cast<std::size_t>(kDepth + 1 + (kDepth + 2) / 3));
    std::string s = collect_text(nodes);
    // "bottom" is the first child at every level, so it is collected first, followed by one dot
    // per component.
    EXPECT_EQ(s.substr(0, 6), "bottom");
    EXPECT_EQ(s.size(), 6u + (kDepth + 2) / 3);
}

// Which kinds' children the walk, text collection, the table of contents and auto-slug enter:
// each against its column of the hand-written table.
TEST(Walk, EnteredKindsPerCaller) {
    using entered_kinds::node_holding;
    // Rows are only checked once the table lists every kind that has children.
    ASSERT_TRUE(entered_kinds::covers_every_kind_with_children());
    for (const entered_kinds::Row& row : entered_kinds::kTable) {
        SCOPED_TRACE(std::string(node_kind_name(row.kind)));
        // Wraps the probe in a node of the row's kind, one level down.
        auto probed = [&row](Node probe) {
            return list(node_holding(row.kind, list(std::move(probe))));
        };

        const auto walked = probed(text("probe"));
        bool seen = false;
        // Seen means the walk reached a Text node inside the holder.
        walk(walked, [&](const Node& n) { seen = seen || n.kind == NodeKind::Text; });
        EXPECT_EQ(seen, row.entered[entered_kinds::Walk] == 1) << "walk";
        EXPECT_EQ(collect_text(walked) == "probe", row.entered[entered_kinds::CollectText] == 1)
            << "collect_text";

        // Depths 1 to 6 put the h2 probe in range, so a single entry means this kind is entered.
        const auto toc =
            ovra_transform::transforms::toc::collect_headings(probed(heading(2, "probe")), 1, 6);
        EXPECT_EQ(toc.size() == 1, row.entered[entered_kinds::Toc] == 1) << "table of contents";

        auto slugged = probed(heading(2, "probe"));
        // Counts start fresh for each row, and slugify_headings runs directly on the nodes. The
        // probe gets an id only if its holder is entered.
        ovra_transform::transforms::slug::SlugCounts counts;
        ovra_transform::transforms::slug::slugify_headings(slugged, counts);
        const Node& probe = slugged[0].children()->at(0);
        EXPECT_EQ(probe.as<StandardBlockNode>().id.has_value(),
                  row.entered[entered_kinds::Slug] == 1)
            << "auto-slug";
    }
}
