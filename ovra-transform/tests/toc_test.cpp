// Table of contents: collected headings, numbering, placeholders and insertion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders.hpp"
#include "ovra_transform/transforms/slug.hpp"
#include "ovra_transform/transforms/toc.hpp"
#include "timing.hpp"

using namespace builders;
using ovra_transform::TableOfContents;
using ovra_transform::transforms::toc::collect_headings;

namespace {

// One entry of a generated list: its depth, link URL and label.
struct Item {
    // Depth of the list item, which carries the heading's level.
    std::uint8_t depth;
    std::string url;
    std::string label;
    friend bool operator==(const Item&, const Item&) = default;
};

// Used by gtest to print an Item when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Item& i) {
    return os << "{" << int(i.depth) << ", " << i.url << ", " << i.label << "}";
}

// Checks the exact shape of a generated contents component and returns its items.
std::vector<Item> items_of(const Node& node) {
    // Generated nodes carry a default position. The filled component is block-level, has no
    // attributes and no raw content, and holds exactly one list.
    const Position zero{};
    EXPECT_EQ(node.kind, NodeKind::Component);
    const auto& c = node.as<ComponentNode>();
    EXPECT_EQ(c.name, "TableOfContents");
    EXPECT_FALSE(c.isInline);
    EXPECT_TRUE(c.attributes.empty());
    EXPECT_EQ(c.rawContent, "");
    EXPECT_EQ(c.position, zero);
    EXPECT_EQ(c.children.size(), 1u);
    const Node& listn = c.children.at(0);
    EXPECT_EQ(listn.kind, NodeKind::List);
    const auto& l = listn.as<StandardBlockNode>();
    // The list has no order, depth, id or checked flag; depth is set only on its items.
    EXPECT_FALSE(l.ordered || l.depth || l.id || l.checked);
    EXPECT_EQ(l.position, zero);
    std::vector<Item> out;
    for (const Node& item : l.children) {
        EXPECT_EQ(item.kind, NodeKind::ListItem);
        const auto& li = item.as<StandardBlockNode>();
        // Each item holds one link with no title, and the link holds one text label; items are
        // returned in list order.
        EXPECT_FALSE(li.ordered || li.id || li.checked);
        EXPECT_EQ(li.position, zero);
        EXPECT_EQ(li.children.size(), 1u);
        const auto& link = li.children.at(0).as<LinkNode>();
        EXPECT_FALSE(link.title);
        EXPECT_EQ(link.position, zero);
        EXPECT_EQ(link.children.size(), 1u);
        const auto& t = link.children.at(0).as<TextNode>();
        EXPECT_EQ(t.position, zero);
        out.push_back({li.depth.value_or(0), link.url, t.value});
    }
    return out;
}

// Sets an id the way AutoSlug would; without one, the contents link to an empty URL.
Node with_id(Node h, std::string id) {
    h.as<StandardBlockNode>().id = std::move(id);
    return h;
}

}  // namespace

TEST(Toc, NameAndDefaults) {
    TableOfContents t;
    EXPECT_EQ(t.name(), "table-of-contents");
    // By default nothing is inserted, nothing is numbered, and only depths 2 through 3 are listed.
    EXPECT_FALSE(t.auto_insert);
    EXPECT_FALSE(t.numbered);
    EXPECT_EQ(t.min_depth, 2);
    EXPECT_EQ(t.max_depth, 3);
}

TEST(Toc, FillsThePlaceholderWithHeadingsInRange) {
    // The raw content, inline flag and attribute do not stop this placeholder from counting.
    // items_of below shows that the filled component has none of them.
    Node placeholder = comp("TableOfContents");
    placeholder.as<ComponentNode>().rawContent = "ignored";
    placeholder.as<ComponentNode>().isInline = true;
    placeholder.as<ComponentNode>().attributes.push_back(
        AttributeNode{"a", AttributeValue::null(), at(1)});
    auto root = root_of(
        list(with_id(heading(1, "Title"), "title"), std::move(placeholder),
             with_id(heading(2, list(text("Use "), code("x"), text(" well"))), "use-well"),
             block(NodeKind::Blockquote, list(with_id(heading(3, "Quoted"), "quoted"))),
             with_id(heading(4, "Deep"), "deep"),
             block(NodeKind::DefinitionList,
                   list(block(NodeKind::DefinitionDescription, list(heading(2, "Def"))))),
             comp("Box", list(with_id(heading(3, "Boxed"), "boxed"))),
             Node(NodeKind::FootnoteReference, FootnoteNode{"1", list(heading(2, "Never")), at(1)}),
             comp("TableOfContents")));
    // The h1 and the h4 are out of range, and the footnote reference is never entered. The
    // definition description heading is listed with an empty URL because it has no id. The label
    // "Use  well" keeps two spaces because the inline code adds no text. The root keeps nine
    // children, so nothing is inserted.
    TableOfContents().transform(root, "");
    ASSERT_EQ(root.children.size(), 9u);
    EXPECT_EQ(items_of(root.children[1]), (std::vector<Item>{{2, "#use-well", "Use  well"},
                                                             {3, "#quoted", "Quoted"},
                                                             {2, "", "Def"},
                                                             {3, "#boxed", "Boxed"}}));
    // A later placeholder stays as it is.
    EXPECT_TRUE(root.children[8].as<ComponentNode>().children.empty());
}

TEST(Toc, NothingChangesWithoutEntriesOrPlaceholder) {
    // No headings in range: the placeholder stays empty.
    auto root = root_of(list(heading(1, "One"), heading(4, "Four"), comp("TableOfContents")));
    // With no heading at depth 2 or 3 the placeholder stays empty, and nothing is inserted either.
    TableOfContents().transform(root, "");
    EXPECT_TRUE(root.children[2].as<ComponentNode>().children.empty());
    EXPECT_EQ(root.children.size(), 3u);

    // Placeholders that do not count: nested, non-empty, or misnamed.
    auto other = root_of(
        list(heading(2, "Two"), block(NodeKind::Blockquote, list(comp("TableOfContents"))),
             comp("Box", list(comp("TableOfContents"))), comp("TableOfContents", list(text("own"))),
             comp("tableOfContents"), comp("TableOfContent")));
    // Placeholders nested in a quote or component, one with children of its own, and names that
    // differ in case or spelling are all left as they are.
    TableOfContents().transform(other, "");
    ASSERT_EQ(other.children.size(), 6u);
    EXPECT_TRUE(other.children[1].children()->at(0).children()->empty());
    EXPECT_TRUE(other.children[2].children()->at(0).children()->empty());
    EXPECT_EQ(other.children[3].children()->at(0).kind, NodeKind::Text);
    EXPECT_TRUE(other.children[4].children()->empty());
    EXPECT_TRUE(other.children[5].children()->empty());
}

TEST(Toc, RunningTwiceFillsTwoPlaceholders) {
    auto root = root_of(list(comp("TableOfContents"), heading(2, "A"), comp("TableOfContents")));
    // The first run fills the first placeholder. The second run finds it filled and fills the next
    // empty one, and the generated list adds no headings, so both list only "A".
    TableOfContents().transform(root, "");
    TableOfContents().transform(root, "");
    EXPECT_EQ(items_of(root.children[0]), (std::vector<Item>{{2, "", "A"}}));
    EXPECT_EQ(items_of(root.children[2]), (std::vector<Item>{{2, "", "A"}}));
}

TEST(Toc, AutoInsertPutsTheContentsFirst) {
    auto root = root_of(list(text("lead"), heading(2, "A")));
    // The arguments are auto_insert, numbered, min_depth and max_depth. With no placeholder the
    // contents go to index 0, ahead of the leading text.
    TableOfContents(true, false, 2, 3).transform(root, "");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(items_of(root.children[0]), (std::vector<Item>{{2, "", "A"}}));
    EXPECT_EQ(root.children[1].kind, NodeKind::Text);
    // A placeholder still wins over insertion.
    auto placed = root_of(list(text("lead"), comp("TableOfContents"), heading(2, "A")));
    // A top-level placeholder is filled instead, so the root still has three children.
    TableOfContents(true, false, 2, 3).transform(placed, "");
    ASSERT_EQ(placed.children.size(), 3u);
    EXPECT_EQ(items_of(placed.children[1]).size(), 1u);
}

TEST(Toc, Numbering) {
    struct Case {
        std::vector<std::uint8_t> depths;
        std::uint8_t max_depth;
        std::vector<std::string> labels;
    };
    // The first number belongs to the shallowest depth present. A heading raises the counter of
    // its own level and resets the deeper ones, and a level with no heading yet shows 0. So {3, 2}
    // gives "0.1" and then "1", and {2, 4} gives "1" and then "1.0.1". Each label is the number, a
    // space, then the text.
    const std::vector<Case> cases = {
        {{2, 3, 3, 2, 3}, 3, {"1 H", "1.1 H", "1.2 H", "2 H", "2.1 H"}},
        {{3, 2}, 3, {"0.1 H", "1 H"}},
        {{2, 4}, 4, {"1 H", "1.0.1 H"}},
        {{1, 6, 6, 1, 2}, 6, {"1 H", "1.0.0.0.0.1 H", "1.0.0.0.0.2 H", "2 H", "2.1 H"}},
        // Levels past 6 only come from hand-built trees; they share the deepest counter.
        {{1, 100, 200}, 255, {"1 H", "1.0.0.0.0.0.1 H", "1.0.0.0.0.0.2 H"}},
    };
    for (const auto& c : cases) {
        std::vector<Node> kids;
        kids.push_back(comp("TableOfContents"));
        for (auto d : c.depths) kids.push_back(heading(d, "H"));
        auto root = root_of(std::move(kids));
        // min_depth 1 keeps every heading, so only max_depth limits each case.
        TableOfContents(false, true, 1, c.max_depth).transform(root, "");
        std::vector<std::string> labels;
        for (const auto& i : items_of(root.children[0])) labels.push_back(i.label);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(Toc, CollectHeadingsNeedsADepthInRange) {
    // Node::block sets no depth, so this heading has none and is dropped. The h3 is outside the
    // range 2 to 2, which leaves only "Two" with its id and depth. Because nothing is numbered,
    // its number is unset.
    Node no_depth = Node::block(NodeKind::Heading, list(text("x")), at(1));
    auto nodes = list(std::move(no_depth), with_id(heading(2, "Two"), "two"), heading(3, "Three"));
    auto entries = collect_headings(nodes, 2, 2);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Two");
    EXPECT_EQ(entries[0].id, "two");
    EXPECT_FALSE(entries[0].number);
    EXPECT_EQ(entries[0].depth, 2);
}

TEST(Toc, AfterAutoSlugLinksPointAtTheIds) {
    auto root = root_of(list(comp("TableOfContents"), heading(2, "Intro"), heading(3, "Intro")));
    // Slugs run first so that the links have ids to point at; the h3 shares the base "intro" and
    // gets "intro-1".
    ovra_transform::AutoSlug().transform(root, "");
    TableOfContents().transform(root, "");
    EXPECT_EQ(items_of(root.children[0]),
              (std::vector<Item>{{2, "#intro", "Intro"}, {3, "#intro-1", "Intro"}}));
}

TEST(Toc, DeepNestingIsSafe) {
    constexpr int kDepth = 100000;
    Node deep = heading(3, "Bottom");
    // List items and components alternate 100000 levels deep. The heading at the bottom is still
    // listed, with an empty URL because it has no id.
    for (int i = 0; i < kDepth; ++i)
        deep = (i % 2) ? comp("C", list(std::move(deep)))
                       : block(NodeKind::ListItem, list(std::move(deep)));
    auto root = root_of(list(comp("TableOfContents"), std::move(deep)));
    TableOfContents().transform(root, "");
    EXPECT_EQ(items_of(root.children[0]), (std::vector<Item>{{3, "", "Bottom"}}));
}

TEST(TocTiming, ManyHeadingsScaleLinearly) {
    // Ten times the headings should cost about ten times the time (more with cache effects); a
    // quadratic step would show up as a hundredfold.
    auto run = [](int n) {
        std::vector<Node> kids;
        kids.push_back(text("lead"));
        // A leading text and n h2 headings with distinct titles. Slugs, then contents with
        // insertion and numbering, are timed together.
        for (int i = 0; i < n; ++i) kids.push_back(heading(2, "Section " + std::to_string(i)));
        auto root = root_of(std::move(kids));
        const double took = timing::seconds([&] {
            ovra_transform::AutoSlug().transform(root, "");
            TableOfContents(true, true, 2, 3).transform(root, "");
        });
        // No placeholder exists, so the contents are inserted at index 0, and their list must hold
        // every heading.
        EXPECT_EQ(root.children[0].as<ComponentNode>().children.at(0).children()->size(),
                  static_cast<std::size_t>(n));
        return took;
    };
    EXPECT_TRUE(timing::scales_linearly(10000, run));
}
