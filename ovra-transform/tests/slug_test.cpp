// Auto-slug: slug text, and which headings get ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders.hpp"
#include "ovra_transform/transforms/slug.hpp"

using namespace builders;
using ovra_transform::AutoSlug;
using ovra_transform::transforms::slug::slugify;

// Letters are lowercased and digits kept. Any run of other bytes, including every byte outside
// ASCII, becomes one hyphen, and none is kept at either end. So "A--B" gives "a-b", "2.0 Release"
// gives "2-0-release", and input made only of such bytes gives "".
TEST(Slug, Slugify) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Hello, World!", "hello-world"},
        {"  Leading and trailing  ", "leading-and-trailing"},
        {"snake_case_name", "snake-case-name"},
        {"2.0 Release", "2-0-release"},
        {"A--B", "a-b"},
        {"\xC3\x9Cn\xC3\xAF"
         "code",
         "n-code"},  // "Ünïcode"
        {"caf\xC3\xA9 au lait", "caf-au-lait"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", ""},  // other scripts are separators only
        {"!!!", ""},
        {"", ""},
        {"ABC xyz 019", "abc-xyz-019"},
        {"tab\tline\nend", "tab-line-end"},
        {"\xFF\xFEx", "x"},  // stray bytes are separators too
    };
    // The input is streamed into a failure so that the failing case is named.
    for (const auto& [in, out] : cases) EXPECT_EQ(slugify(in), out) << in;
}

TEST(Slug, NameAndSingleHeading) {
    AutoSlug t;
    EXPECT_EQ(t.name(), "auto-slug");
    // The inline code adds no text: "The " plus " command" gives "the  command", whose two spaces
    // become one hyphen, so the id is "the-command".
    auto root = root_of(list(heading(1, list(text("The "), code("ls"), text(" command")))));
    t.transform(root, "");
    EXPECT_EQ(id_of(root.children[0]), "the-command");
}

TEST(Slug, CountingAcrossTheTreeInDocumentOrder) {
    // One "Intro" heading sits in each container: block quote, list item, table cell, footnote
    // definition and component. Suffixes 1 to 5 in document order prove that each container is
    // entered and that all of them share one counter.
    auto root = root_of(list(
        heading(1, "Intro"), block(NodeKind::Blockquote, list(heading(2, "Intro"))),
        block(NodeKind::List, list(block(NodeKind::ListItem, list(heading(2, "Intro"))))),
        block(NodeKind::Table,
              list(block(NodeKind::TableRow,
                         list(block(NodeKind::TableCell, list(heading(3, "Intro"))))))),
        Node(NodeKind::FootnoteDefinition, FootnoteNode{"1", list(heading(3, "Intro")), at(1)}),
        comp("Box", list(heading(4, "Intro")))));
    AutoSlug().transform(root, "");
    EXPECT_EQ(id_of(root.children[0]), "intro");
    // Each path follows the nesting built above, one children() step per wrapper.
    EXPECT_EQ(id_of(root.children[1].children()->at(0)), "intro-1");
    EXPECT_EQ(id_of(root.children[2].children()->at(0).children()->at(0)), "intro-2");
    EXPECT_EQ(id_of(root.children[3].children()->at(0).children()->at(0).children()->at(0)),
              "intro-3");
    EXPECT_EQ(id_of(root.children[4].children()->at(0)), "intro-4");
    EXPECT_EQ(id_of(root.children[5].children()->at(0)), "intro-5");
}

TEST(Slug, CountsGoByBaseSlugOnly) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::string> ids;
    };
    // Each counter belongs to a base slug, and a suffixed id is never checked against another
    // heading's base slug. In the first case the second "Intro" becomes "intro-1" and "Intro 1"
    // also becomes "intro-1". The third case gives three texts the same base "a-b", so they count
    // up to "a-b-2".
    const std::vector<Case> cases = {
        {{"Intro", "Intro", "Intro 1"}, {"intro", "intro-1", "intro-1"}},
        {{"Intro 1", "Intro", "Intro"}, {"intro-1", "intro", "intro-1"}},
        {{"A b", "a-b", "A  B!"}, {"a-b", "a-b-1", "a-b-2"}},
    };
    for (const auto& c : cases) {
        std::vector<Node> kids;
        for (const auto& t : c.texts) kids.push_back(heading(2, t));
        auto root = root_of(std::move(kids));
        AutoSlug().transform(root, "");
        for (std::size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(id_of(root.children[i]), c.ids[i]);
    }
}

TEST(Slug, ExistingIdsStayAndDoNotCount) {
    auto root = root_of(list(heading(2, "Intro"), heading(2, "Intro")));
    // This id is set before the transform runs, as a parser or author would set it.
    root.children[0].as<StandardBlockNode>().id = "intro";
    AutoSlug().transform(root, "");
    EXPECT_EQ(id_of(root.children[0]), "intro");
    // The second heading still gets "intro", because a heading that already has an id is neither
    // changed nor counted.
    EXPECT_EQ(id_of(root.children[1]), "intro");  // the kept id was not counted
    // A second run changes nothing.
    auto again = root_of(list(heading(2, "X"), heading(2, "X")));
    AutoSlug().transform(again, "");
    // The second run skips both headings because they already have ids, so "x-1" is not suffixed
    // again.
    AutoSlug().transform(again, "");
    EXPECT_EQ(id_of(again.children[0]), "x");
    EXPECT_EQ(id_of(again.children[1]), "x-1");
}

TEST(Slug, EmptySlugsAndSkippedKinds) {
    // Headings whose slug is empty get no id: punctuation only, no children, or only bytes outside
    // ASCII. Headings inside definition descriptions and footnote references are never reached.
    auto root = root_of(list(
        heading(2, "!!!"), heading(2, list()), heading(2, "\xC3\xA9\xC3\xA9"),
        block(NodeKind::DefinitionList,
              list(block(NodeKind::DefinitionDescription, list(heading(2, "Hidden"))))),
        Node(NodeKind::FootnoteReference, FootnoteNode{"1", list(heading(2, "Hidden")), at(1)}),
        heading(2, "Hidden")));
    AutoSlug().transform(root, "");
    EXPECT_FALSE(id_of(root.children[0]));
    EXPECT_FALSE(id_of(root.children[1]));
    EXPECT_FALSE(id_of(root.children[2]));
    EXPECT_FALSE(id_of(root.children[3].children()->at(0).children()->at(0)));
    EXPECT_FALSE(id_of(root.children[4].children()->at(0)));
    // "hidden" has no suffix, so neither the skipped headings nor the empty slugs used a count.
    EXPECT_EQ(id_of(root.children[5]), "hidden");  // the skipped ones took no count
}

TEST(Slug, HeadingChildrenAreVisitedOnlyWhenTheHeadingHasAnId) {
    // Headings nested in headings only come from hand-built trees; the outer one is taken first.
    auto root = root_of(list(heading(1, list(text("A "), heading(2, "A"))),
                             heading(1, list(heading(2, "B"))) /* slug "b" from inner text */,
                             heading(1, list(text("?"), heading(2, list(text("?")))))));
    // The outer heading takes its slug from all of its text, inner heading included: "A " plus "A"
    // gives "a-a", and then the inner heading gets "a". In the second tree the outer one takes "b"
    // and the inner one "b-1". "?" gives no slug, so the third outer heading gets no id and its
    // children are not visited.
    AutoSlug().transform(root, "");
    EXPECT_EQ(id_of(root.children[0]), "a-a");
    EXPECT_EQ(id_of(root.children[0].children()->at(1)), "a");
    EXPECT_EQ(id_of(root.children[1]), "b");
    EXPECT_EQ(id_of(root.children[1].children()->at(0)), "b-1");
    EXPECT_FALSE(id_of(root.children[2]));
    EXPECT_FALSE(id_of(root.children[2].children()->at(1)));  // passed over with its parent
}

TEST(Slug, DeepNestingIsSafe) {
    constexpr int kDepth = 100000;
    Node deep = heading(2, "Deep");
    // Block quotes and components alternate 100000 levels deep around the heading. The transform
    // must reach it and count it after the top-level "Deep".
    for (int i = 0; i < kDepth; ++i)
        deep = (i % 2) ? comp("C", list(std::move(deep)))
                       : block(NodeKind::Blockquote, list(std::move(deep)));
    auto root = root_of(list(heading(2, "Deep"), std::move(deep)));
    AutoSlug().transform(root, "");
    // The walk down follows the first child until it reaches the heading.
    const Node* n = &root.children[1];
    while (n->kind != NodeKind::Heading) n = &n->children()->at(0);
    EXPECT_EQ(id_of(*n), "deep-1");
}
