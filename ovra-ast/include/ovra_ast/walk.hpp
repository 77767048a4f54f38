// The one traversal of a document tree, and the plain text it reaches.
//
// Every pass that looks at a tree's nodes in document order goes through walk_tree: the
// transforms, the parser's passes over a region's nodes, schema validation and the node query.
// Each pass decides which kinds it enters (their sets differ, see the kind table in ast.hpp); the
// walk keeps its own stack, so a tree of any depth leaves the machine stack alone.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ovra_ast/ast.hpp"

namespace ovra_ast {

namespace detail {

struct NoState {};
struct LeaveNothing {
    template <class Nodes, class State>
    void operator()(Nodes&, const State&) const noexcept {}
};

}  // namespace detail

// Pre-order, depth-first walk of `nodes` (const or not) in document order, each node before its
// children and a node's whole subtree before its next sibling.
//   enter(node, state) -> bool: called on every node; `state` comes in as the state of the list
//     that holds the node, may be changed into the state of the node's children, and the result
//     tells whether to walk them.
//   leave(list, state): called on a list once its last node and everything entered below it are
//     done, so every list after the lists below it; `nodes` itself last of all.
// Empty children lists are neither walked nor left.
template <class Nodes, class State, class Enter, class Leave = detail::LeaveNothing>
void walk_tree(Nodes& nodes, State state, Enter&& enter, Leave&& leave = {}) {
    struct Frame {
        Nodes* list;
        std::size_t next;
        [[no_unique_address]] State state;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{&nodes, 0, std::move(state)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.list->size()) {
            Frame done = std::move(top);
            stack.pop_back();
            leave(*done.list, std::as_const(done.state));
            continue;
        }
        auto& node = (*top.list)[top.next++];
        State below = top.state;
        if (!enter(node, below)) continue;
        auto* kids = node.children();
        if (kids != nullptr && !kids->empty()) stack.push_back(Frame{kids, 0, std::move(below)});
    }
}

// walk_tree without state: `visit(node)` returns whether to enter the node's children.
template <class Nodes, class Visitor>
void walk_entering(Nodes& nodes, Visitor&& visit) {
    walk_tree(nodes, detail::NoState{},
              [&visit](auto& node, detail::NoState&) -> bool { return visit(node); });
}

// Calls `visit(node)` on every node of `nodes` and below, entering the children of the kinds that
// walk `W` enters (by default those of the tree walk: every kind with children but
// footnote_reference).
template <Walk W = Walk::Tree, class Nodes, class Visitor>
void walk(Nodes& nodes, Visitor&& visit) {
    walk_entering(nodes, [&visit](auto& node) {
        visit(node);
        return enters<W>(node.kind);
    });
}

// The values of every text node that the tree walk reaches, concatenated without separators.
// Inline code, formulas and every other kind add nothing of their own.
std::string collect_text(const std::vector<Node>& nodes);

}  // namespace ovra_ast
