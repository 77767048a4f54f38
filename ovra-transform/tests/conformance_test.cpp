// Transforms on whole parsed documents: slugs and tables of contents as a reader sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ovra_transform/transform.hpp"

using namespace ovra_ast;

namespace {

struct Found {
    std::uint8_t depth;
    std::string id;  // "-" for none
    friend bool operator==(const Found&, const Found&) = default;
};

std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << int(f.depth) << ", " << f.id << "}";
}

}  // namespace

// Parsed documents through the default pipeline: which headings get ids, where the contents go,
// and what they link to.
TEST(TransformConformance, DefaultPipelineOnParsedDocuments) {
    struct Case {
        const char* doc;
        std::vector<Found> headings;  // every heading that walk reaches, in document order
        std::vector<std::string>
            urls;  // links of the filled placeholder; empty when none was filled
    };
    const std::vector<Case> cases = {
        // A heading inside a definition description gets no id, yet is listed.
        {"<TableOfContents />\n\nTerm\n: ## Def head\n\n## Def head\n",
         {{2, "-"}, {2, "def-head"}},
         {"", "#def-head"}},
        // Headings in quotes, list items and components count in document order.
        {"<TableOfContents />\n\n## Intro\n\n> ## Intro\n\n- ## Intro\n\n<Box>\n\n### "
         "Intro\n\n</Box>\n",
         {{2, "intro"}, {2, "intro-1"}, {2, "intro-2"}, {3, "intro-3"}},
         {"#intro", "#intro-1", "#intro-2", "#intro-3"}},
        // A placeholder inside a component is not top level: nothing is filled.
        {"<Box>\n\n<TableOfContents />\n\n</Box>\n\n## A\n", {{2, "a"}}, {}},
        // Only characters outside ASCII letters and digits: no id, empty link.
        {"<TableOfContents />\n\n## \xC3\x9C\xC3\x9C !\n", {{2, "-"}}, {""}},
    };
    for (const auto& c : cases) {
        Root root = ovra_transform::parse_with_defaults(c.doc);
        std::vector<Found> headings;
        ovra_transform::walk(root.children, [&](const Node& n) {
            if (n.kind != NodeKind::Heading) return;
            const auto& h = n.as<StandardBlockNode>();
            headings.push_back({h.depth.value_or(0), h.id.value_or("-")});
        });
        EXPECT_EQ(headings, c.headings) << c.doc;
        std::vector<std::string> urls;
        for (const Node& n : root.children) {
            const auto* comp = n.get_if<ComponentNode>();
            if (!comp || comp->name != "TableOfContents" || comp->children.empty()) continue;
            for (const Node& item : *comp->children.at(0).children())
                urls.push_back(item.children()->at(0).as<LinkNode>().url);
        }
        EXPECT_EQ(urls, c.urls) << c.doc;
    }
}
