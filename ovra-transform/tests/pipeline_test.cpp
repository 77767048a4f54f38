// The pipeline: transforms run in order over one parse, and the defaults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ovra_ast/dict.hpp"
#include "ovra_parser/parser.hpp"
#include "ovra_transform/transform.hpp"
#include "ovra_transform/transforms/slug.hpp"
#include "ovra_transform/transforms/toc.hpp"

using namespace ovra_ast;
using ovra_transform::AutoSlug;
using ovra_transform::Pipeline;
using ovra_transform::TableOfContents;

namespace {

// Appends one text node to the root per run, so the order and count of runs show.
class Marker final : public ovra_transform::Transform {
public:
    explicit Marker(std::string tag) : tag_(std::move(tag)) {}
    std::string_view name() const override { return "marker"; }
    // Each run appends tag, colon and source, so tag "a" over source "x" gives "a:x"; the last
    // children of the root then show the order and number of runs.
    void transform(Root& root, std::string_view source) const override {
        root.children.push_back(Node::text(tag_ + ":" + std::string(source), Position{}));
    }

private:
    std::string tag_;
};

// Front matter, an h1 and an h4 outside the default depths 2 to 3, a top-level placeholder, two
// equal h2 titles to force a "-1" suffix, and an h3 whose inline code drops out of its slug.
const char* kDoc =
    "---\ntitle: T\n---\n"
    "# Title\n\n"
    "<TableOfContents />\n\n"
    "## Getting Started\n\n"
    "### Install `pkg` now\n\n"
    "## Getting Started\n\n"
    "#### Too deep\n";

// Gathers link URLs from every filled top-level placeholder and skips empty ones; it expects the
// list as the first child and a link as each item's first child.
std::vector<std::string> toc_urls(const Root& root) {
    std::vector<std::string> urls;
    for (const Node& n : root.children) {
        if (n.kind != NodeKind::Component) continue;
        const auto& c = n.as<ComponentNode>();
        if (c.name != "TableOfContents" || c.children.empty()) continue;
        for (const Node& item : *c.children[0].children())
            urls.push_back(item.children()->at(0).as<LinkNode>().url);
    }
    return urls;
}

}  // namespace

TEST(Pipeline, EmptyPipelineIsPlainParse) {
    Pipeline p;
    EXPECT_EQ(p.size(), 0u);
    // Serialized trees are compared, so any difference in shape or content fails.
    EXPECT_EQ(write_root(p.run(kDoc)), write_root(ovra_parser::parse(kDoc)));
}

TEST(Pipeline, TransformsRunInOrderEachTimeAdded) {
    Pipeline p;
    p.add(std::make_unique<Marker>("a"))
        .add(std::make_unique<Marker>("b"))
        .add(std::make_unique<Marker>("a"));
    // A null transform is not added: the count stays at three.
    p.add(nullptr);
    ASSERT_EQ(p.size(), 3u);
    for (int run = 0; run < 2; ++run) {  // the pipeline can run again
        Root root = p.run("x");
        // Only the last three children are checked, because the parse of "x" puts its own nodes
        // ahead of them.
        ASSERT_GE(root.children.size(), 3u);
        auto tail = root.children.end() - 3;
        EXPECT_EQ(tail[0].as<TextNode>().value, "a:x");
        EXPECT_EQ(tail[1].as<TextNode>().value, "b:x");
        EXPECT_EQ(tail[2].as<TextNode>().value, "a:x");
    }
    // Chaining on a temporary.
    Pipeline q = Pipeline().add(std::make_unique<Marker>("c")).add(std::make_unique<Marker>("d"));
    EXPECT_EQ(q.size(), 2u);
}

TEST(Pipeline, DefaultsSlugThenContents) {
    Root root = ovra_transform::parse_with_defaults(kDoc);
    EXPECT_EQ(toc_urls(root),
              (std::vector<std::string>{"#getting-started", "#install-now", "#getting-started-1"}));

    Pipeline same;
    same.add(std::make_unique<AutoSlug>()).add(std::make_unique<TableOfContents>());
    // Adding the same two transforms by hand must give the same serialized tree as the defaults.
    EXPECT_EQ(write_root(same.run(kDoc)), write_root(root));

    // Contents built before the slugs link nowhere.
    Pipeline reversed;
    reversed.add(std::make_unique<TableOfContents>()).add(std::make_unique<AutoSlug>());
    // The contents still list the two h2 and the h3, but no heading has an id yet, so each URL is
    // empty.
    EXPECT_EQ(toc_urls(reversed.run(kDoc)), (std::vector<std::string>{"", "", ""}));
}

TEST(Pipeline, NamesOfTheTransforms) {
    EXPECT_EQ(AutoSlug().name(), "auto-slug");
    EXPECT_EQ(TableOfContents().name(), "table-of-contents");
}

TEST(Pipeline, DeeplyNestedDocument) {
    // Block quotes and list items nest without bound in Markdown; the transforms must keep up.
    std::string doc = "<TableOfContents />\n\n" + std::string(100000, '>') + " ## Deep #1\n\n";
    // The first heading sits 100000 block quotes deep, and these markers nest the second 20000
    // list items deep. "Deep #1" slugs to "deep-1" and "Deep" to "deep"; the second gets no suffix
    // because counts go by base slug.
    for (int i = 0; i < 20000; ++i) doc += "- ";
    doc += "## Deep\n";
    Root root = ovra_transform::parse_with_defaults(doc);
    EXPECT_EQ(toc_urls(root), (std::vector<std::string>{"#deep-1", "#deep"}));
}
