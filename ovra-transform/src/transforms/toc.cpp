// Table of contents: the headings of chosen levels as a list of links in a placeholder.
#include "ovra_transform/transforms/toc.hpp"

#include <algorithm>
#include <array>

namespace ovra_transform {

using ovra_ast::Node;
using ovra_ast::NodeKind;
using ovra_ast::Position;

namespace transforms::toc {

std::vector<TocEntry> collect_headings(const std::vector<Node>& nodes, std::uint8_t min_depth,
                                       std::uint8_t max_depth) {
    std::vector<TocEntry> entries;
    walk(nodes, [&](const Node& node) {
        if (node.kind != NodeKind::Heading) return;
        const auto& rec = node.as<ovra_ast::StandardBlockNode>();
        if (!rec.depth || *rec.depth < min_depth || *rec.depth > max_depth) return;
        entries.push_back(TocEntry{collect_text(rec.children), rec.id, std::nullopt, *rec.depth});
    });
    return entries;
}

namespace {

// Numbers entries by their level relative to the shallowest one: "1", "1.1", "1.0.1", ...
void number_entries(std::vector<TocEntry>& entries) {
    std::uint8_t shallowest = entries.front().depth;
    for (const auto& e : entries)
        if (e.depth < shallowest) shallowest = e.depth;
    std::array<std::uint32_t, 7> counters{};
    for (auto& e : entries) {
        // Levels of a parsed tree stay within 1..6; a hand-built depth above that is folded onto
        // the last counter rather than indexing past it.
        std::size_t k = std::min<std::size_t>(e.depth - shallowest, counters.size() - 1);
        ++counters[k];
        for (std::size_t j = k + 1; j < counters.size(); ++j) counters[j] = 0;
        std::string number;
        for (std::size_t j = 0; j <= k; ++j) {
            if (j) number += '.';
            number += std::to_string(counters[j]);
        }
        e.number = std::move(number);
    }
}

bool is_placeholder(const Node& node) {
    if (node.kind != NodeKind::Component) return false;
    const auto& c = node.as<ovra_ast::ComponentNode>();
    return c.name == "TableOfContents" && c.children.empty();
}

// Generated nodes have no place in the source: both points stay all zero.
Node build_contents(std::vector<TocEntry>& entries) {
    const Position nowhere{};
    std::vector<Node> items;
    items.reserve(entries.size());
    for (auto& e : entries) {
        std::string label = e.number ? *e.number + " " + e.text : std::move(e.text);
        ovra_ast::LinkNode link;
        link.url = e.id ? "#" + *e.id : std::string();
        link.children.push_back(Node::text(std::move(label), nowhere));
        link.position = nowhere;
        std::vector<Node> item_children;
        item_children.push_back(Node(std::move(link)));
        Node item = Node::block(NodeKind::ListItem, std::move(item_children), nowhere);
        item.as<ovra_ast::StandardBlockNode>().depth = e.depth;
        items.push_back(std::move(item));
    }
    ovra_ast::ComponentNode component;
    component.name = "TableOfContents";
    component.isInline = false;
    component.children.push_back(Node::block(NodeKind::List, std::move(items), nowhere));
    component.position = nowhere;
    return Node(std::move(component));
}

}  // namespace
}  // namespace transforms::toc

void TableOfContents::transform(ovra_ast::Root& root, std::string_view) const {
    using namespace transforms::toc;
    std::vector<TocEntry> entries = collect_headings(root.children, min_depth, max_depth);
    if (entries.empty()) return;
    if (numbered) number_entries(entries);

    for (Node& node : root.children) {
        if (is_placeholder(node)) {
            node = build_contents(entries);
            return;
        }
    }
    if (auto_insert) root.children.insert(root.children.begin(), build_contents(entries));
}

}  // namespace ovra_transform
