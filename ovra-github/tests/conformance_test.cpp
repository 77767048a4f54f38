// GitHub references on whole parsed documents: which texts become links, and their URLs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ovra_github/github.hpp"

using namespace ovra_ast;

namespace {

// The URLs of every link in the tree, in document order.
std::vector<std::string> link_urls(const Root& root) {
    std::vector<std::string> urls;
    ovra_transform::walk(root.children, [&](const Node& n) {
        if (auto* l = n.get_if<LinkNode>()) urls.push_back(l->url);
    });
    return urls;
}

}  // namespace

// References in the places a parsed document puts running text: linked in raw HTML, table cells,
// definition lists, footnote definitions and components; never in code, links, images or math.
TEST(GithubConformance, ParsedDocumentPlaces) {
    struct Case {
        const char* doc;
        std::vector<std::string> urls;
    };
    const std::string issue = "https://github.com/o/r/issues/";
    const std::vector<Case> cases = {
        {"<div>#1</div>\n", {issue + "1"}},
        {"| h |\n|---|\n| #2 |\n", {issue + "2"}},
        {"Term\n: see #3\n", {issue + "3"}},
        {"Text[^n]\n\n[^n]: note #4\n", {issue + "4"}},
        {"<Box>\n\nboxed #5\n\n</Box>\n", {issue + "5"}},
        {"`#6` and\n\n```\n#7\n```\n", {}},
        {"[#8](u) ![#9](i) $#10$\n", {"u"}},
        {"Thanks @dev and deadbeef.\n",
         {"https://github.com/dev", "https://github.com/o/r/commit/deadbeef"}},
    };
    for (const auto& c : cases) {
        ovra_transform::Pipeline p;
        p.add(std::make_unique<ovra_github::GithubReferences>("o/r"));
        EXPECT_EQ(link_urls(p.run(c.doc)), c.urls) << c.doc;
    }
}
