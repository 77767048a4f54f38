// The block tree: nodes in one vector, linked by first-child / next-sibling indices.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "ovra_commonmark/pod_vector.hpp"

namespace ovra_commonmark::detail {

enum class B : std::uint8_t {
    Root,
    Paragraph,
    Text,
    SoftBreak,
    HardBreak,
    Html,
    InlineHtml,
    OwnedInlineHtml,  // s = text with container prefixes removed
    MaybeEmphasis,    // n = remaining run length, f1 = can open, f2 = can close
    MaybeCode,        // n = run length, f1 = preceded by backslash
    MaybeHtml,
    MaybeLinkOpen,
    MaybeLinkClose,   // f1 = could still be a reference
    MaybeImage,
    Emphasis,
    Strong,
    Strikethrough,
    Code,               // s
    Link,               // n = link index
    Image,              // n = link index
    FootnoteReference,  // s
    TaskListMarker,     // f1 = checked
    Rule,
    Heading,            // n = level
    FencedCodeBlock,    // s = info
    IndentCodeBlock,
    HtmlBlock,
    BlockQuote,
    List,               // f1 = tight, ch = marker, num = start
    ListItem,           // n = indent
    SynthesizeText,     // s
    FootnoteDefinition, // s = label
    Table,              // n = alignment index
    TableHead,
    TableRow,
    TableCell,
    DefinitionList,     // f1 = tight
    DefinitionListTitle,
    DefinitionListDefinition,  // n = indent
};

struct Item {
    std::size_t start = 0;
    std::size_t end = 0;
    B body = B::Text;
    bool f1 = false;
    bool f2 = false;
    char ch = 0;
    std::size_t n = 0;
    std::uint64_t num = 0;
    std::string_view s;
};

struct Node {
    Item item;
    std::int32_t child = -1;
    std::int32_t next = -1;

    Node() = default;
    // lets a node be built in place from its item (emplace_back), with no temporary to copy
    explicit Node(const Item& it, std::int32_t first_child = -1, std::int32_t next_sibling = -1)
        : item(it), child(first_child), next(next_sibling) {}
};

struct Tree {
    PodVector<Node> nodes;
    std::vector<std::int32_t> spine;
    std::int32_t cur = -1;

    Tree() { reset(); }
    // Starts over with `buffer` as node storage (its capacity is reused, its contents dropped).
    void reset(PodVector<Node>&& buffer = {}) {
        nodes = std::move(buffer);
        nodes.clear();
        Node root;
        root.item.body = B::Root;
        nodes.push_back(root);
        spine.clear();
        quotes.clear();
        cur = -1;
        tables_open = 0;
    }
    Node& operator[](std::int32_t i) { return nodes[static_cast<std::size_t>(i)]; }
    const Node& operator[](std::int32_t i) const { return nodes[static_cast<std::size_t>(i)]; }

    std::int32_t append(const Item& item) {
        // node indices are 32-bit (a few nodes are added outside append: keep headroom)
        if (nodes.size() >= static_cast<std::size_t>(INT32_MAX) / 2) throw std::bad_alloc();
        auto ix = static_cast<std::int32_t>(nodes.size());
        nodes.emplace_back(item);
        if (cur >= 0) (*this)[cur].next = ix;
        else (*this)[spine.empty() ? 0 : spine.back()].child = ix;
        cur = ix;
        return ix;
    }
    void append_text(std::size_t start, std::size_t end, bool backslash_escaped) {
        if (end <= start) return;
        if (cur >= 0 && (*this)[cur].item.body == B::Text && (*this)[cur].item.end == start) {
            (*this)[cur].item.end = end;
            return;
        }
        Item it;
        it.start = start;
        it.end = end;
        it.body = B::Text;
        it.f1 = backslash_escaped;
        append(it);
    }
    std::int32_t push() {
        if ((*this)[cur].item.body == B::Table) ++tables_open;
        if ((*this)[cur].item.body == B::BlockQuote) quotes.push_back(spine.size());
        spine.push_back(cur);
        cur = (*this)[cur].child;
        return spine.back();
    }
    std::int32_t pop() {
        std::int32_t ix = spine.back();
        spine.pop_back();
        if ((*this)[ix].item.body == B::Table) --tables_open;
        if (!quotes.empty() && quotes.back() == spine.size()) quotes.pop_back();
        cur = ix;
        return ix;
    }
    std::int32_t peek_up() const { return spine.empty() ? -1 : spine.back(); }
    std::int32_t peek_grandparent() const { return spine.size() >= 2 ? spine[spine.size() - 2] : -1; }
    bool is_in_table() const { return tables_open > 0; }
    std::size_t tables_open = 0;
    // Spine positions of the open block quotes, ascending: on a blank rest of line, every
    // other container continues, so matching can jump straight to the next quote.
    std::vector<std::size_t> quotes;
    std::size_t next_quote_at_or_after(std::size_t i) const {
        auto it = std::lower_bound(quotes.begin(), quotes.end(), i);
        return it == quotes.end() ? spine.size() : *it;
    }
};

}  // namespace ovra_commonmark::detail
