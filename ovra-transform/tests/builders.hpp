// Small builders for hand-made trees in the transform tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ovra_ast/ast.hpp"

namespace builders {

using namespace ovra_ast;

// Start and end share the line; the end is one column and one byte further on, so at(1) spans
// column 1 to 2 and offset 0 to 1. Every builder below passes at(1), so positions never tell
// hand-made nodes apart.
inline Position at(std::uint64_t line, std::uint64_t column = 1, std::uint64_t offset = 0) {
    return Position{Point{line, column, offset}, Point{line, column + 1, offset + 1}};
}

// The fold pushes the arguments left to right, moving temporaries in; list() with no arguments
// yields an empty vector.
template <class... Kids>
std::vector<Node> list(Kids&&... kids) {
    std::vector<Node> v;
    (v.push_back(std::forward<Kids>(kids)), ...);
    return v;
}

inline Node text(std::string s) { return Node::text(std::move(s), at(1)); }

inline Node block(NodeKind k, std::vector<Node> kids) {
    return Node::block(k, std::move(kids), at(1));
}

inline Node heading(std::uint8_t depth, std::vector<Node> kids) {
    Node h = Node::block(NodeKind::Heading, std::move(kids), at(1));
    // Node::block takes no depth, so it is set afterwards; as<StandardBlockNode>() needs the node
    // to hold that alternative.
    h.as<StandardBlockNode>().depth = depth;
    return h;
}
inline Node heading(std::uint8_t depth, std::string s) {
    return heading(depth, list(text(std::move(s))));
}

inline Node code(std::string s) { return Node(CodeInlineNode{std::move(s), std::nullopt, at(1)}); }

// Attributes and raw content stay default and children default to empty, so
// comp("TableOfContents") is an empty placeholder.
inline Node comp(std::string name, std::vector<Node> kids = {}) {
    ComponentNode c;
    c.name = std::move(name);
    c.children = std::move(kids);
    c.position = at(1);
    return Node(std::move(c));
}

inline Node link(std::string url, std::vector<Node> kids) {
    LinkNode l;
    l.url = std::move(url);
    l.children = std::move(kids);
    l.position = at(1);
    return Node(std::move(l));
}

inline Root root_of(std::vector<Node> kids) {
    Root r;
    r.children = std::move(kids);
    return r;
}

// Returns a reference into the node, so the node must outlive it; the node must hold a
// StandardBlockNode.
inline const std::optional<std::string>& id_of(const Node& heading) {
    return heading.as<StandardBlockNode>().id;
}

}  // namespace builders
