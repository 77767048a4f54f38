// The tree's one walk: its order, the state handed from a list to the children it enters, the
// lists left after everything below them, and depth that never reaches the machine stack.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ovra_ast/walk.hpp"

using namespace ovra_ast;

namespace {

Node text(std::string s) { return Node::text(std::move(s), {}); }

template <class... Kids>
std::vector<Node> list(Kids&&... kids) {
    std::vector<Node> v;
    (v.push_back(std::forward<Kids>(kids)), ...);
    return v;
}

Node block(NodeKind k, std::vector<Node> kids) { return Node::block(k, std::move(kids), {}); }

std::string label(const Node& n) {
    if (const auto* t = n.get_if<TextNode>()) return t->value;
    return std::string(n.kind_name());
}

}  // namespace

TEST(WalkTree, OrderStateAndLeave) {
    // paragraph{a, emphasis{b}, c}, blockquote{list{}}, d, html{e}
    auto nodes = list(block(NodeKind::Paragraph,
                            list(text("a"), block(NodeKind::Emphasis, list(text("b"))), text("c"))),
                      block(NodeKind::Blockquote, list(block(NodeKind::List, {}))), text("d"),
                      block(NodeKind::Html, list(text("e"))));
    std::vector<std::string> seen;
    std::vector<std::string> left;
    // The state of a list is the path of kinds down to it; html is not entered.
    walk_tree(
        nodes, std::string("/"),
        [&](const Node& n, std::string& path) {
            seen.push_back(path + label(n));
            path += label(n) + "/";
            return n.kind != NodeKind::Html;
        },
        [&](const std::vector<Node>& l, const std::string& path) {
            left.push_back(path + "#" + std::to_string(l.size()));
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"/paragraph", "/paragraph/a", "/paragraph/emphasis",
                                              "/paragraph/emphasis/b", "/paragraph/c",
                                              "/blockquote", "/blockquote/list", "/d", "/html"}));
    // Each list after the lists below it, the walked list last; the empty list is not walked.
    EXPECT_EQ(left, (std::vector<std::string>{"/paragraph/emphasis/#1", "/paragraph/#3",
                                              "/blockquote/#1", "/#4"}));

    std::vector<std::string> tree;
    walk(nodes, [&](const Node& n) { tree.push_back(label(n)); });
    EXPECT_EQ(tree, (std::vector<std::string>{"paragraph", "a", "emphasis", "b", "c", "blockquote",
                                              "list", "d", "html", "e"}));
    EXPECT_EQ(collect_text(nodes), "abcde");
    std::vector<Node> none;
    int calls = 0;
    walk_tree(
        none, 0, [&](const Node&, int&) { return ++calls > 0; },
        [&](const std::vector<Node>&, int) { ++calls; });
    EXPECT_EQ(calls, 1);  // the empty list itself is left, nothing else happens
}

// The children can be changed on the way in, before the walk goes into them.
TEST(WalkTree, ChildrenRewrittenOnTheWayIn) {
    auto nodes = list(block(NodeKind::Paragraph, list(text("a"))));
    walk_entering(nodes, [](Node& n) {
        if (auto* kids = n.children()) kids->push_back(text("added"));
        return true;
    });
    EXPECT_EQ(collect_text(nodes), "aadded");
}

TEST(WalkTree, DeepNestingIsSafe) {
    constexpr int kDepth = 100000;
    Node deep = text("bottom");
    for (int i = 0; i < kDepth; ++i) deep = block(NodeKind::Blockquote, list(std::move(deep)));
    auto nodes = list(std::move(deep));
    std::size_t deepest = 0;
    std::size_t lists = 0;
    walk_tree(
        nodes, std::size_t{0},
        [&](const Node&, std::size_t& depth) {
            deepest = std::max(deepest, ++depth);
            return true;
        },
        [&](const std::vector<Node>&, std::size_t) { ++lists; });
    EXPECT_EQ(deepest, static_cast<std::size_t>(kDepth + 1));
    EXPECT_EQ(lists, static_cast<std::size_t>(kDepth + 1));
    EXPECT_EQ(collect_text(nodes), "bottom");
}
